#!/usr/bin/env python3
"""tools/check-includes on small trees: which includes it accepts, which it names, and how."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "check-includes")

# Files every tree has: one header on each of a few floors, none including anything.
BASE = {
    "entry/include/boundary/names.hpp": "",
    "runtime/failure.hpp": "",
    "challenges/satisfiability/challenge.hpp": "",
    "entry/src/hyperparameters.hpp": "",
    "host/errors/errors.hpp": "",
    "host/core/plugin.hpp": "",
    "host/compare/session.hpp": "",
    "host/sweep/grid.hpp": "",
    "host/cli/commands.hpp": "",
}


def run(files):
    """Writes BASE and files into a fresh tree; returns (exit status, standard error)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **files}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stderr


class Accepted(unittest.TestCase):
    CASES = [
        ("down a floor", {"runtime/dyn_array.hpp": '#include "entry/include/boundary/names.hpp"\n'}),
        ("several floors down, host wing to shared",
         {"host/core/check.cpp": '#include "challenges/satisfiability/challenge.hpp"\n'
                                 '#include "host/errors/errors.hpp"\n'}),
        ("within one folder", {"host/core/plugin.cpp": '#include "host/core/plugin.hpp"\n'}),
        ("a subfolder stands on its folder's floor",
         {"tests/host/core/plugin_test.cpp": '#include "tests/support/x.hpp"\n'
                                             '#include "entry/src/hyperparameters.hpp"\n'
                                             '#include "host/cli/commands.hpp"\n',
          "tests/support/x.hpp": '#include "host/core/plugin.hpp"\n'}),
        ("a header from outside the tree", {"host/cli/main.cpp": '#include "vek_version.hpp"\n'}),
        ("a commented-out include", {"runtime/a.hpp": '// #include "host/cli/commands.hpp"\n'}),
    ]

    def test_cases(self):
        for name, files in self.CASES:
            with self.subTest(name):
                status, errors = run(files)
                self.assertEqual(status, 0, errors)
                self.assertEqual(errors, "")


class Refused(unittest.TestCase):
    # (case, files, the line the check must print)
    CASES = [
        ("up a floor",
         {"entry/include/boundary/values.hpp": "// the values\n#include \"runtime/failure.hpp\"\n"},
         "entry/include/boundary/values.hpp:2: includes runtime/failure.hpp: runs up a floor, "
         "from floor 0 'boundary' (entry/include/boundary) to floor 1 'runtime' (runtime)"),
        ("from the host wing to the plug-in wing",
         {"host/core/check.cpp": '#include "entry/src/hyperparameters.hpp"\n'},
         "host/core/check.cpp:1: includes entry/src/hyperparameters.hpp: crosses from the host "
         "wing to the plug-in wing"),
        ("from the plug-in wing to the host wing",
         {"entry/src/entry_point.cpp": '#include "host/errors/errors.hpp"\n'},
         "entry/src/entry_point.cpp:1: includes host/errors/errors.hpp: crosses from the "
         "plug-in wing to the host wing"),
        ("sideways within a floor",
         {"host/compare/run.cpp": '#include "host/sweep/grid.hpp"\n'},
         "host/compare/run.cpp:1: includes host/sweep/grid.hpp: runs sideways to another room "
         "of the same floor"),
        ("up the host's rooms",
         {"host/core/x.cpp": '  #  include "host/cli/commands.hpp"\n'},
         "host/core/x.cpp:1: includes host/cli/commands.hpp: runs up a floor"),
        ("a source on no floor",
         {"host/widgets/values.cpp": ""},
         "host/widgets/values.cpp: stands on no floor"),
    ]

    def test_cases(self):
        for name, files, line in self.CASES:
            with self.subTest(name):
                status, errors = run(files)
                self.assertEqual(status, 1, errors)
                self.assertIn(line, errors)
                self.assertIn("check-includes: 1 finding(s)", errors)


if __name__ == "__main__":
    unittest.main()
