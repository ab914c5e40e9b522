#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Records kept in the order they came, a few bytes each: every field is an
// integer stored as the variable-length difference from the same field of
// the record before. Findings such as gaps or status runs follow block
// numbers and times that grow little from one to the next, so that a
// recording of millions of them stays small in memory.

namespace rectool {

// How a record type becomes fields and back; specialised for each type kept.
template <typename Record>
struct RecordFields;

template <typename Record>
class RecordLog {
  public:
    static constexpr std::size_t kFields = RecordFields<Record>::kCount;
    using Fields = std::array<std::int64_t, kFields>;

    void append(const Record& record) {
        const Fields fields = RecordFields<Record>::toFields(record);
        for (std::size_t i = 0; i < kFields; ++i) {
            putVarint(zigzag(static_cast<std::uint64_t>(fields[i]) -
                             static_cast<std::uint64_t>(last_[i])));
        }
        last_ = fields;
        ++count_;
    }

    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }

    // Calls each(record) for every record in order.
    template <typename Each>
    void forEach(Each each) const {
        Cursor cursor(*this);
        Record record{};
        while (cursor.next(record)) {
            each(record);
        }
    }

    // Reads the records one at a time.
    class Cursor {
      public:
        explicit Cursor(const RecordLog& log) : log_(&log) {}
        bool next(Record& record) {
            if (index_ == log_->count_) {
                return false;
            }
            for (std::size_t i = 0; i < kFields; ++i) {
                fields_[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(fields_[i]) +
                                                       unzigzag(getVarint()));
            }
            ++index_;
            record = RecordFields<Record>::fromFields(fields_);
            return true;
        }

      private:
        std::uint64_t getVarint() {
            std::uint64_t value = 0;
            for (unsigned shift = 0;; shift += 7) {
                const std::uint8_t byte = log_->byteAt(at_++);
                value |= std::uint64_t{byte & 0x7FU} << shift;
                if ((byte & 0x80U) == 0 || shift >= 63) {
                    return value;
                }
            }
        }

        const RecordLog* log_;
        std::size_t index_ = 0;
        std::size_t at_ = 0;
        Fields fields_{};
    };

  private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    static std::uint64_t zigzag(std::uint64_t difference) {
        return (difference << 1) ^ (0 - (difference >> 63));
    }
    static std::uint64_t unzigzag(std::uint64_t value) { return (value >> 1) ^ (0 - (value & 1)); }

    // Bytes go into chunks of a fixed size, so that growing never copies
    // what is kept and never needs twice the memory.
    void putByte(std::uint8_t byte) {
        if (used_ % kChunkBytes == 0) {
            chunks_.push_back(std::make_unique<std::uint8_t[]>(kChunkBytes));
        }
        chunks_.back()[used_ % kChunkBytes] = byte;
        ++used_;
    }
    void putVarint(std::uint64_t value) {
        while (value >= 0x80) {
            putByte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        putByte(static_cast<std::uint8_t>(value));
    }
    [[nodiscard]] std::uint8_t byteAt(std::size_t at) const {
        return chunks_[at / kChunkBytes][at % kChunkBytes];
    }

    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::size_t used_ = 0;
    std::size_t count_ = 0;
    Fields last_{};
};

}  // namespace rectool
