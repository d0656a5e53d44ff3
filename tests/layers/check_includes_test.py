#!/usr/bin/env python3
"""The include check on small trees: a clean one, and one per way of breaking
the layers, each with the exact lines the check must print."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# Four layers and the tests' helpers in two: the helpers' files layer is two
# files taken out of their directory.
TABLE = """\
# layer : its code | its tests
base    :          | files
mid     : base     | support files
top     : mid
side    : base
files   = helpers/files
          helpers/tempdir :
support = helpers : mid files
"""

TREE = {
    "base/a.h": "",
    "base/a.cc": '#include "base/a.h"\n',
    "base/a_test.cc": '#include "base/a.h"\n#include "helpers/files.h"\n',
    "mid/m.h": '#include "base/a.h"\n',
    "mid/m.cc": '#include "mid/m.h"\n',
    # A header only the layer's tests include is a test file too.
    "mid/checks.h": '#include "helpers/fixture.h"\n',
    "mid/m_test.cc": '#include "mid/checks.h"\n#include "helpers/files.h"\n',
    "top/t_main.cc": '#include <vector>\n#include "mid/m.h"\n',
    "side/s.cc": '#include "base/a.h"\n',
    "helpers/files.h": "",
    "helpers/files.cc": '#include "files.h"\n',
    "helpers/tempdir.h": "",
    "helpers/fixture.h": '#include "mid/m.h"\n#include "helpers/files.h"\n',
    "base/CMakeLists.txt": "",
    # A build directory's generated sources are nobody's.
    "build/CMakeCache.txt": "",
    "build/gen/CMakeLists.txt": "",
    "build/gen/g.cc": '#include "top/t.h"\n',
}


def run_check(table, tree):
    """What check_includes prints for a tree, and its exit code."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as f:
            f.write(table)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = check_includes.main(["--root", root, "--table", os.path.join(root, "layers.txt")])
        return code, out.getvalue().splitlines(), err.getvalue()


def append(path, line):
    return {path: TREE[path] + line + "\n"}


class CheckIncludes(unittest.TestCase):
    def test_findings(self):
        cases = [
            ("the tree as it is", TABLE, {}, []),
            ("an upward include", TABLE, append("base/a.cc", '#include "mid/m.h"'),
             ['base/a.cc:2: includes "mid/m.h" of layer mid, which base may not include']),
            ("a sideways include between tops", TABLE, append("top/t_main.cc", '#include "side/s.h"'),
             ['top/t_main.cc:3: includes "side/s.h" of layer side, which top may not include']),
            ("code including its tests' helpers", TABLE, append("mid/m.h", '#include "helpers/fixture.h"'),
             ['mid/m.h:2: includes "helpers/fixture.h" of layer support, which mid may not include']),
            ("a test reaching above its helpers", TABLE,
             append("base/a_test.cc", '#include "helpers/fixture.h"'),
             ['base/a_test.cc:3: includes "helpers/fixture.h" of layer support, '
              "which base's tests may not include"]),
            ("a taken-out file including its directory's layer", TABLE,
             append("helpers/files.cc", '#include "fixture.h"'),
             ['helpers/files.cc:2: includes "fixture.h" of layer support, which files may not include']),
            ("an include of no layer", TABLE, append("side/s.cc", '#include "nowhere/x.h"'),
             ['side/s.cc:2: includes "nowhere/x.h", which is in no layer']),
            ("a declared cycle", TABLE.replace("base    :  ", "base    : mid"),
             append("base/a.cc", '#include "mid/m.h"'),
             ["layers.txt: the layers include each other in a cycle: base -> mid -> base"]),
            ("a layer named but not included", TABLE.replace("side    : base", "side    : base mid"), {},
             ["layers.txt:5: side names mid, but its code includes nothing of it"]),
            ("a test layer named but not included", TABLE.replace("| files\n", "| files support\n"), {},
             ["layers.txt:2: base's tests name support, but include nothing of it"]),
            ("a path that is not there", TABLE.replace("helpers/tempdir", "helpers/tmpdir"), {},
             ["layers.txt:6: files's helpers/tmpdir is no directory and no source file"]),
            ("sources in no layer", TABLE, {"extra/CMakeLists.txt": "", "extra/e.cc": ""},
             ["extra: sources in no layer of layers.txt"]),
        ]
        for what, table, changes, expected in cases:
            with self.subTest(what):
                code, printed, _ = run_check(table, {**TREE, **changes})
                self.assertEqual(printed, expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_unreadable_table(self):
        cases = [
            ("no colon", "base\n", "layers.txt:1: not LAYER"),
            ("an unknown layer", "base : nothing\n", "layers.txt:1: base names nothing, which is no layer"),
            ("a layer twice", "base :\nbase :\n", "layers.txt:2: layer base declared twice"),
        ]
        for what, table, message in cases:
            with self.subTest(what):
                code, printed, err = run_check(table, TREE)
                self.assertEqual(code, 2)
                self.assertEqual(printed, [])
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
