"""Every fatal code and help number in the source has its entry, and the entries fit the screen."""
import re
from collections import Counter

import pytest

from station import ROOT


@pytest.mark.parametrize("file, prefix", [("errors.nvr", "ERR"), ("help.nvr", "HELP")])
def test_every_number_has_one_entry(file, prefix):
    text = (ROOT / "data" / file).read_text()
    entries = Counter(re.findall(r"\[([^]]*)", text))
    source = "".join(path.read_text() for path in (ROOT / "src").rglob("*") if path.suffix in (".cpp", ".h"))
    used = set(re.findall(rf"\b{prefix}_\w+ = (\d+)", source))

    assert used
    assert sorted(used - set(entries)) == []
    assert [marker for marker, count in entries.items() if count > 1 or not marker.isdigit()] == []
    assert [line for line in text.splitlines() if len(line) > 80] == []
