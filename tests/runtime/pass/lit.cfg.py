# The accounting pass's FileCheck tests. Every .ll file in this folder is one test: lit
# runs its RUN lines, and a file without one fails. The paths of opt, FileCheck and the
# pass plugin come from lit.site.cfg.py, which CMake writes into the build folder and
# which loads this file; so lit is pointed at the build folder:
#   python3 /usr/lib/llvm-14/build/utils/lit/lit.py -v build/release/tests/runtime/pass
# (or at one file in it, build/release/tests/runtime/pass/weights.ll).
#
# Substitutions in RUN lines, besides lit's own (%s the test file, %t a scratch path):
#   %pass      opt with the pass plugin loaded, running the accounting pass alone
#   %pass_profile  the same, as a profiling build (vek-accounting<profile>)
#   FileCheck  LLVM's FileCheck
# LLVM's other test tools (not, count, split-file) are on the PATH.
import os

import lit.formats

config.name = "accounting_pass"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".ll"]
config.test_source_root = os.path.dirname(os.path.abspath(__file__))

# %pass_profile first: %pass would otherwise replace its start.
config.substitutions.append(
    ("%pass_profile", '"{}" -load-pass-plugin="{}" -passes="vek-accounting<profile>"'.format(
        config.vek_opt, config.vek_pass_plugin)))
config.substitutions.append(
    ("%pass", '"{}" -load-pass-plugin="{}" -passes=vek-accounting'.format(
        config.vek_opt, config.vek_pass_plugin)))
# The whole word only: not a part of a path, an option or another name.
config.substitutions.append(
    (r"(?<![\w/.-])FileCheck(?![\w/.-])", '"{}"'.format(config.vek_filecheck)))

config.environment["PATH"] = os.pathsep.join(
    [config.vek_llvm_tools_dir, config.environment.get("PATH", "")])
