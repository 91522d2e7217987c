import pytest

from station import Station


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failure's report gets the screen's texts, the console, and the path of a screenshot."""
    report = (yield).get_result()
    if call.when == "call" and report.failed:
        for station in getattr(item, "stations", []):
            screen, picture = station.screen(), station.folder.parent / "failure.png"
            screen.save(picture)
            report.sections += [(f"screen ({picture})", screen.text), ("console", station.console[-6000:])]


@pytest.fixture
def make_station(request, tmp_path):
    """Makes stations, each with its own display and its own folders, or those of the station `beside`. Those
    still running at the end must stop cleanly."""
    stations = request.node.stations = []

    def make(beside=None):
        stations.append(Station(tmp_path / f"station{len(stations)}"))
        if beside:
            stations[-1].share_folders(beside)
        return stations[-1]

    yield make
    try:
        for station in stations:
            if station.process and station.process.poll() is None:
                station.quit()
    finally:
        for station in stations:
            station.close()


@pytest.fixture
def station(make_station):
    return make_station()
