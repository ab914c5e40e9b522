"""The package's modules import one another in one direction only: no
module reaches itself through its imports, those made inside functions
too."""

import ast
import pathlib

import rectool

PACKAGE = pathlib.Path(rectool.__file__).parent


def _imports(path, modules):
    """The package's modules that a module imports, anywhere in it; a name
    that is no module, as in ``from . import __version__``, comes from
    ``__init__``."""
    names = set()
    for node in ast.walk(ast.parse(path.read_text())):
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            if node.module:
                names.add(node.module.split(".")[0])
            else:
                names.update(a.name if a.name in modules else "__init__" for a in node.names)
        elif isinstance(node, ast.Import):
            names.update(a.name.split(".")[1] for a in node.names
                         if a.name.startswith("rectool."))
    return names


def test_no_module_imports_itself_through_others():
    sources = {path.stem: path for path in PACKAGE.glob("*.py")}
    compiled = {path.name.split(".")[0] for path in PACKAGE.glob("*.so")}
    graph = {name: _imports(path, sources.keys() | compiled) & sources.keys()
             for name, path in sources.items()}

    def circle(path):
        for other in sorted(graph[path[-1]]):
            if other == path[0]:
                return [*path, other]
            if other not in path:
                found = circle([*path, other])
                if found:
                    return found
        return None

    assert {"_errors", "_file", "_recording", "_xarray"} <= graph.keys()
    for name in sorted(graph):
        found = circle([name])
        assert found is None, " -> ".join(found)
