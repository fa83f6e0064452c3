"""A UDP relay on 127.0.0.1 that plays a bad network between one guest and
its host (this machine's kernel has no netem): each datagram, either way, is
delayed by a base time plus jitter, sometimes dropped, sometimes sent twice,
sometimes held back so that later ones overtake it. The link can also be
cut for a while, one way or both (block): everything is dropped, as by a
router that went down.
"""
import heapq
import random
import select
import socket
import threading
import time


class LossyRelay:
    def __init__(self, host_port, seed, delay_ms=4, jitter_ms=12, drop=0.05, duplicate=0.03, hold_back=0.03,
                 hold_back_ms=40):
        self.host = ("127.0.0.1", host_port)
        self.random = random.Random(seed)
        self.delay_ms, self.jitter_ms = delay_ms, jitter_ms
        self.drop, self.duplicate, self.hold_back, self.hold_back_ms = drop, duplicate, hold_back, hold_back_ms
        self.counts = {"forwarded": 0, "dropped": 0, "duplicated": 0, "held back": 0}
        self.blocked = 0
        # Until when (time.monotonic) each way is cut.
        self.cut_until = {"to host": 0.0, "to guest": 0.0}
        # The guest talks to `front`; `back` talks to the host for it.
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.guest = None
        self.queue = []  # (when, order, socket, datagram, address)
        self.order = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def later(self, sock, data, address, extra_ms=0.0):
        when = time.monotonic() + (self.delay_ms + self.random.uniform(0, self.jitter_ms) + extra_ms) / 1000
        self.order += 1
        heapq.heappush(self.queue, (when, self.order, sock, data, address))

    def block(self, seconds, ways=("to host", "to guest")):
        """Drops everything going the given ways for `seconds` from now."""
        until = time.monotonic() + seconds
        for way in ways:
            self.cut_until[way] = until

    def cut(self, sock):
        way = "to host" if sock is self.back else "to guest"
        return time.monotonic() < self.cut_until[way]

    def arrived(self, sock, data, address):
        if self.cut(sock):
            self.blocked += 1
            return
        if self.random.random() < self.drop:
            self.counts["dropped"] += 1
            return
        extra = 0.0
        if self.random.random() < self.hold_back:
            self.counts["held back"] += 1
            extra = self.hold_back_ms
        self.later(sock, data, address, extra)
        if self.random.random() < self.duplicate:
            self.counts["duplicated"] += 1
            self.later(sock, data, address, extra)

    def run(self):
        while not self.stopping.is_set():
            wait = 0.05
            if self.queue:
                wait = max(0.0, min(wait, self.queue[0][0] - time.monotonic()))
            readable, _, _ = select.select([self.front, self.back], [], [], wait)
            for sock in readable:
                data, source = sock.recvfrom(65535)
                if sock is self.front:
                    self.guest = source
                    self.arrived(self.back, data, self.host)
                elif self.guest is not None:
                    self.arrived(self.front, data, self.guest)
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, sock, data, address = heapq.heappop(self.queue)
                sock.sendto(data, address)
                self.counts["forwarded"] += 1

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.front.close()
        self.back.close()

    def report(self):
        counts = ", ".join(f"{n} {what}" for what, n in self.counts.items())
        return counts + (f", {self.blocked} blocked" if self.blocked else "")
