"""Programs under test for the network tests: started with their output in
files, waited for by polling with generous limits (the machine may be busy),
and all killed when a test ends, whatever happened.
"""
import os
import re
import socket
import subprocess
import tempfile
import time


class Failure(Exception):
    """A test found the programs doing something else than expected."""


def wait_until(condition, limit, expected, seen):
    """Polls `condition` until it gives something true, at most `limit`
    seconds; otherwise fails naming what was expected and what `seen()`
    describes."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"expected {expected} within {limit:.0f} s; saw {seen()}")
        time.sleep(0.02)


def free_udp_port():
    """A UDP port on 127.0.0.1 that nobody holds right now (the host may
    still lose it to another program; see Scene.start_host)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Program:
    """One running program, its standard output and error in files."""

    def __init__(self, folder, name, argv):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.out_path = os.path.join(folder, name + ".out")
        self.err_path = os.path.join(folder, name + ".err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(self.argv, stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def running(self):
        return self.process.poll() is None

    def describe(self):
        status = "running" if self.running() else f"exit status {self.process.returncode}"
        err = self.stderr().strip().splitlines()
        return f"{self.name} ({status}), the end of its stderr: {err[-8:]}"

    def stderr_line(self, pattern):
        """The first line of stderr matching the regular expression, or None."""
        for line in self.stderr().splitlines():
            if re.search(pattern, line):
                return line
        return None

    def wait_for_stderr(self, pattern, limit, what=None):
        """Waits for a line matching `pattern`; fails early if the program
        ends without it."""
        def found():
            line = self.stderr_line(pattern)
            if line is None and not self.running():
                line = self.stderr_line(pattern)
                if line is None:
                    raise Failure(f"expected {self.name} to say {what or pattern!r}; it ended: {self.describe()}")
            return line
        return wait_until(found, limit, f"{self.name} to say {what or pattern!r}", self.describe)

    def wait_exit(self, limit):
        wait_until(lambda: not self.running(), limit, f"{self.name} to exit", self.describe)
        return self.process.returncode

    def expect_exit(self, status, limit):
        """Waits for the program to end with `status` (0, or any non-zero when
        status is 'non-zero')."""
        code = self.wait_exit(limit)
        good = code != 0 if status == "non-zero" else code == status
        if not good:
            raise Failure(f"expected {self.name} to exit with {status}; {self.describe()}")

    def signal(self, number):
        if self.running():
            self.process.send_signal(number)

    def kill(self):
        if self.running():
            self.process.kill()
        self.process.wait()


class Scene:
    """The programs of one test, killed at its end whatever happened; their
    output stays in a scratch folder that is removed afterwards."""

    def __init__(self, sim):
        self.sim = sim
        self.programs = []
        self.stoppers = []
        self.folder = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="keldmark-net-")
        return self

    def __exit__(self, kind, value, trace):
        for stop in self.stoppers:
            stop()
        for p in self.programs:
            p.kill()
        if kind is not None:
            print("the programs of the failed test:")
            for p in self.programs:
                print(f"  {p.name}: {' '.join(p.argv)}")
                print("    " + self.describe_output(p))
        subprocess.run(["rm", "-rf", self.folder], check=False)
        return False

    @staticmethod
    def describe_output(p):
        err = p.stderr().strip().replace("\n", "\n    stderr| ")
        return f"exit status {p.process.returncode}\n    stderr| {err}"

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, name, argv):
        program = Program(self.folder, name, argv)
        self.programs.append(program)
        return program

    def on_exit(self, stop):
        """Something else to stop when the test ends (a relay)."""
        self.stoppers.append(stop)

    def start_host(self, name, args, limit=60):
        """A host on a free port, once it listens; another port is tried
        when the one found was taken in between."""
        for _ in range(5):
            port = free_udp_port()
            # Today's games do not wait for a guest to come back unless asked.
            wait = [] if "--rejoin-wait" in [str(a) for a in args] else ["--rejoin-wait", 0]
            host = self.start(name, [self.sim, "--host", port] + wait + list(args))
            line = host.wait_for_stderr(r"waiting for another player|cannot open port", limit,
                                        "that it waits for another player")
            if "cannot open port" not in line:
                return host, port
            host.wait_exit(limit)
        raise Failure("no free port for the host in five tries")

    def start_guest(self, name, port, args, address="127.0.0.1"):
        # Nor does a guest dial its host again after a drop unless asked.
        wait = [] if "--rejoin-wait" in [str(a) for a in args] else ["--rejoin-wait", 0]
        return self.start(name, [self.sim, "--join", f"{address}:{port}"] + wait + list(args))

