#!/usr/bin/env python3
"""Links two COM ports of a Wine prefix to each other, as a null-modem cable
would: com5 and com6 in the prefix's dosdevices become the slave ends of two
pseudo-terminals, and a relay process copies every byte written to one to
the other.

    pty_pair.py start <pidfile>   links the ports, leaves the relay running
    pty_pair.py stop <pidfile>    ends the relay, removes the links

The prefix is the one WINEPREFIX names, as the tests run in it.
"""
import os
import select
import signal
import sys
import tty

PORTS = ("com5", "com6")


def link_ports(prefix, names):
    dosdevices = os.path.join(prefix, "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)
    for port, name in zip(PORTS, names):
        path = os.path.join(dosdevices, port)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(name, path)


def unlink_ports(prefix):
    for port in PORTS:
        path = os.path.join(prefix, "dosdevices", port)
        if os.path.lexists(path):
            os.remove(path)


def relay(masters):
    # The slave ends stay open here too, so that a master never reads EIO
    # while no Windows program holds its port.
    a, b = masters
    other = {a: b, b: a}
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        ready, _, _ = select.select([a, b], [], [])
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            view = memoryview(data)
            while view:
                written = os.write(other[fd], view)
                view = view[written:]


def start(prefix, pidfile):
    stop(prefix, pidfile)
    pairs = [os.openpty() for _ in PORTS]
    for _, slave in pairs:
        tty.setraw(slave)
    link_ports(prefix, [os.ttyname(slave) for _, slave in pairs])
    pid = os.fork()
    if pid:
        with open(pidfile, "w") as f:
            f.write(str(pid))
        return
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    relay([master for master, _ in pairs])


def is_relay(pid):
    # A pid file left by a run that was cut short can name a process that
    # has since taken the relay's number (Wine's server, say): only the relay
    # itself is ended.
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(__file__).encode() in f.read()
    except OSError:
        return False


def stop(prefix, pidfile):
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
        if is_relay(pid):
            os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass
    if os.path.exists(pidfile):
        os.remove(pidfile)
    unlink_ports(prefix)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop") or not os.environ.get("WINEPREFIX"):
        sys.exit(__doc__)
    {"start": start, "stop": stop}[sys.argv[1]](os.environ["WINEPREFIX"], sys.argv[2])
