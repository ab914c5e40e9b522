#include "rectool/page/scripts.h"

namespace rectool {

// The bars take the plots' view whenever the zoom sets it, and the time
// axis under the first plot; a double-click on them resets the zoom.
const char* const kTimelineScript = R"js(
(function () {
  "use strict";
  var plots = document.getElementById("plots"), cover = document.getElementById("coverage");
  if (!plots || !cover || !window.MutationObserver) { return; }
  var axis = plots.querySelector(".taxis"), own = cover.querySelector(".taxis");
  var bars = Array.prototype.slice.call(cover.querySelectorAll("svg.bar"));
  if (!axis || !own) { return; }
  var start = Number(plots.dataset.start), end = Number(plots.dataset.end);
  var W = 2000, total = Math.max(end - start, 1);
  function follow() {
    var a = Number(plots.dataset.viewStart || start), b = Number(plots.dataset.viewEnd || end);
    var x = W * (a - start) / total, width = W * (b - a) / total;
    bars.forEach(function (s) {
      s.setAttribute("viewBox", x + " 0 " + width + " " + s.viewBox.baseVal.height);
    });
    own.innerHTML = axis.innerHTML;
  }
  new MutationObserver(follow).observe(plots,
    { attributes: true, attributeFilter: ["data-view-start", "data-view-end"] });
  cover.addEventListener("dblclick", function () {
    var reset = document.getElementById("zoom-reset");
    if (reset && !reset.disabled) { reset.click(); }
  });
  follow();
})();
)js";

}  // namespace rectool
