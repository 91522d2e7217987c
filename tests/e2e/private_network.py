"""A network namespace with only a loopback interface, which also carries multicast. Nothing leaves it."""
import socket
import subprocess
import sys

import pytest

# Keeps the namespace alive, and makes sockets in it for the test.
KEEPER = """
import socket, subprocess
subprocess.run("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1",
               shell=True, check=True, env={"PATH": "/usr/sbin:/sbin:/usr/bin:/bin"})
test = socket.socket(fileno=0)
test.send(b"ready")
while kind := test.recv(1):
    with socket.socket(type=kind[0]) as made:
        socket.send_fds(test, [kind], [made.fileno()])
"""


class PrivateNetwork:
    def __init__(self):
        self._link, theirs = socket.socketpair()
        with theirs:
            self._keeper = subprocess.Popen(["unshare", "--map-root-user", "--net", sys.executable, "-c", KEEPER],
                                            stdin=theirs)
        self.works = self._link.recv(5) == b"ready"
        self._sockets = []
        # Put it in front of a command to run that in the namespace.
        self.prefix = ["nsenter", "--preserve-credentials", "--user", "--net", "--target", str(self._keeper.pid)]

    def socket(self, kind=socket.SOCK_DGRAM):
        self._link.send(bytes([kind]))
        made = socket.socket(fileno=socket.recv_fds(self._link, 1, 1)[1][0])
        made.settimeout(60)
        made.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sockets.append(made)
        return made

    def close(self):
        for each in [*self._sockets, self._link]:
            each.close()
        self._keeper.wait()


@pytest.fixture
def network():
    network = PrivateNetwork()
    if not network.works:
        pytest.skip("this system does not let a user make a network namespace")
    yield network
    network.close()
