"""Starts a test program from a fresh empty folder, as a developer might start it from anywhere, and
checks that it left nothing there and that the files it is expected to write are in its build folder.

    /usr/bin/python3 started_elsewhere.py PROGRAM GTEST_FILTER EXPECTED_PATH...

Exit status 0 when the program passed, the folder stayed empty and every expected path exists."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    program, test_filter, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in expected:
        # Left over from an earlier run, they would prove nothing.
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)
    start = tempfile.mkdtemp(prefix="krax-started-elsewhere-")
    try:
        run = subprocess.run([program, "--gtest_filter=" + test_filter], cwd=start)
        left = sorted(os.listdir(start))
    finally:
        shutil.rmtree(start, ignore_errors=True)
    ok = True
    if run.returncode != 0:
        print("%s ended with %d" % (program, run.returncode))
        ok = False
    if left:
        print("left in the folder it was started from: %s" % ", ".join(left))
        ok = False
    for path in expected:
        if not os.path.exists(path):
            print("not written: %s" % path)
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
