"""Prints "PASSED FAILED" for a ctest JUnit report: a test passed when ctest ran it and it did
not fail; every other test that is not disabled (failed, not run, timed out) counts as failed."""
import sys
import xml.etree.ElementTree as ET

passed = failed = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    if status == "disabled":
        continue
    if status == "run" and case.find("failure") is None:
        passed += 1
    else:
        failed += 1
print(passed, failed)
