"""Two real Syncthing instances on this computer that share one folder, standing in for two
computers whose user replicates a folder with their sync engine.

Each instance has its own home (keys, config.xml, database, log) and its own copy of the shared
folder under one temporary directory. They listen only on 127.0.0.1 (the REST API and the sync
protocol on free ports), know each other as their only device at a static address, and have
discovery, relays, NAT traversal, usage and crash reporting and upgrades off: nothing leaves the
machine. The folder is rescanned every two seconds and watched, so a file written on one side is
on the other within a few seconds.

    with SyncthingPair() as pair:              # both started, connected, done scanning
        write_file(pair.folder("A"), "desk-1.folionex-places", b"...")
        pair.wait_for_file("B", "desk-1.folionex-places", b"...")
        pair.stop("B")                         # B is offline; True when it shut down cleanly
        pair.start("B")                        # back, and connected to A again
        pair.wait_for_conflict_copy("A")       # names of the conflict copies, once there is one
    # leaving: both shut down through the REST API (killed if need be), the directory removed

A side that is stopped keeps its folder: files written there while it is offline are found by
its first scan when it starts again. pair.instances[name] is the SyncthingInstance, for its
device_id, its log (log_tail) and its REST API (rest). Nothing waits a fixed time: every wait
polls with a timeout and fails with the end of both engines' logs.
"""

import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import urllib.request
import xml.etree.ElementTree as ElementTree

from fx_e2e import wait_until

SYNCTHING = shutil.which("syncthing") or "/usr/bin/syncthing"
FOLDER_ID = "folionex-places"
# Generous: a sync takes about a second when all goes well, and a wait ends as soon as it has.
SYNC_TIMEOUT = 60


def free_ports(count):
    """Distinct free TCP ports on 127.0.0.1: all are held open until all are chosen."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for held in sockets:
            held.bind(("127.0.0.1", 0))
        return [held.getsockname()[1] for held in sockets]
    finally:
        for held in sockets:
            held.close()


def conflict_copies(folder):
    """Names of the conflict copies Syncthing left in the folder: `name.sync-conflict-DATE-TIME-DEVICE.ext`,
    which keep the original's extension. One still being received is a temporary file
    `.syncthing.COPY.tmp` and is not counted."""
    return sorted(name for name in os.listdir(folder) if ".sync-conflict-" in name and not is_temporary(name))


def is_temporary(name):
    """A file Syncthing is still receiving: it renames it to its own name once whole."""
    return name.startswith(".syncthing.") and name.endswith(".tmp")


def write_file(folder, name, data):
    """Writes the file whole under a temporary name and renames it over the old one, as a
    program that shares a folder with a sync engine should."""
    temporary = os.path.join(folder, f".{name}.writing")
    with open(temporary, "wb") as file:
        file.write(data)
    os.replace(temporary, os.path.join(folder, name))


def read_file(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


class SyncthingInstance:
    """One Syncthing home with its config, its shared folder and, while started, its process."""

    def __init__(self, root, name, gui_port, listen_port):
        self.name = name
        self.home = os.path.join(root, name, "home")
        self.folder = os.path.join(root, name, "places")
        self.gui_address = f"127.0.0.1:{gui_port}"
        self.listen_address = f"tcp://127.0.0.1:{listen_port}"
        self.api_key = secrets.token_hex(16)
        self.log = os.path.join(root, name, "syncthing.log")
        self.process = None
        # The marker tells Syncthing that the folder is there (not an unmounted disk).
        os.makedirs(os.path.join(self.folder, ".stfolder"))
        self._run(["generate", f"--home={self.home}", "--no-default-folder", "--skip-port-probing"])
        self.device_id = self._run(["serve", f"--home={self.home}", "--device-id"]).strip()

    def _environment(self):
        # HOME too: nothing of the test may land in the user's own Syncthing folders. STHASHING
        # names the hash code, which spares every start a benchmark of the candidates.
        return dict(os.environ, HOME=self.home, STNORESTART="1", STNOUPGRADE="1", STNODEFAULTFOLDER="1",
                    STHASHING="standard")

    def _run(self, arguments):
        result = subprocess.run([SYNCTHING, *arguments], env=self._environment(), capture_output=True,
                                text=True, timeout=SYNC_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError(f"syncthing {' '.join(arguments)} failed:\n{result.stdout}{result.stderr}")
        return result.stdout

    def configure(self, peer):
        """Rewrites the generated config.xml: this device and the peer only, one shared folder,
        everything that would reach beyond 127.0.0.1 off."""
        path = os.path.join(self.home, "config.xml")
        tree = ElementTree.parse(path)
        config = tree.getroot()
        gui = config.find("gui")
        gui.find("address").text = self.gui_address
        gui.find("apikey").text = self.api_key
        options = config.find("options")
        for option, value in {
            "listenAddress": self.listen_address,
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "stunKeepaliveStartS": "0",  # no STUN: it is the NAT traversal's probe
            "announceLANAddresses": "false",
            "urAccepted": "-1",  # usage reporting declined, so it is never asked about
            "crashReportingEnabled": "false",
            "autoUpgradeIntervalH": "0",
            "startBrowser": "false",
            "reconnectionIntervalS": "1",  # a restarted peer is found again at once
            "setLowPriority": "false",  # on a busy test machine, a niced engine lags
        }.items():
            options.find(option).text = value

        defaults = config.find("defaults")
        for device in config.findall("device"):
            config.remove(device)
        for device_id, name, address in ((self.device_id, self.name, "dynamic"),
                                         (peer.device_id, peer.name, peer.listen_address)):
            device = _copy(defaults.find("device"))
            device.set("id", device_id)
            device.set("name", name)
            device.find("address").text = address
            config.insert(0, device)

        folder = _copy(defaults.find("folder"))
        folder.attrib.update({"id": FOLDER_ID, "label": "places", "path": self.folder,
                              "rescanIntervalS": "2", "fsWatcherEnabled": "true", "fsWatcherDelayS": "1"})
        for device in folder.findall("device"):
            folder.remove(device)
        for device_id in (self.device_id, peer.device_id):
            ElementTree.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
        config.insert(0, folder)
        tree.write(path)

    def start(self):
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(
                [SYNCTHING, "serve", f"--home={self.home}", "--no-browser", "--no-restart", "--no-upgrade"],
                env=self._environment(), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        wait_until(lambda: self.check_running() and self._answers(), f"Syncthing {self.name} to answer", SYNC_TIMEOUT)

    def stop(self):
        """Shuts the engine down through its REST API, killing it if it does not end in time.
        Returns True for a clean shutdown."""
        if self.process is None:
            return True
        clean = False
        try:
            self.rest("POST", "/rest/system/shutdown")
            self.process.wait(SYNC_TIMEOUT)
            clean = self.process.returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None
        return clean

    def rest(self, method, path):
        request = urllib.request.Request(f"http://{self.gui_address}{path}", method=method,
                                         headers={"X-API-Key": self.api_key})
        with urllib.request.urlopen(request, timeout=10) as response:
            body = response.read()
        return json.loads(body) if body.strip() else None

    def connected_to(self, peer):
        connections = self.rest("GET", "/rest/system/connections")["connections"]
        return connections.get(peer.device_id, {}).get("connected", False)

    def folder_idle(self):
        return self.rest("GET", f"/rest/db/status?folder={FOLDER_ID}")["state"] == "idle"

    def check_running(self):
        """Fails with the log when the engine has ended."""
        if self.process.poll() is not None:
            raise AssertionError(f"Syncthing {self.name} ended with {self.process.returncode}:\n{self.log_tail()}")
        return True

    def _answers(self):
        try:
            return self.rest("GET", "/rest/system/ping") == {"ping": "pong"}
        except OSError:
            return False

    def log_tail(self, lines=30):
        with open(self.log, errors="replace") as log:
            return "".join(log.readlines()[-lines:])


def _copy(element):
    return ElementTree.fromstring(ElementTree.tostring(element))


class SyncthingPair:
    """Two instances, named A and B unless told (the names are also their device names), under
    one temporary directory (root); started and connected on entering; on leaving, both shut
    down (killed if need be) and the directory removed."""

    def __init__(self, names=("A", "B")):
        self.root = tempfile.mkdtemp(prefix="fx-syncthing-")
        try:
            ports = free_ports(4)
            first, second = (SyncthingInstance(self.root, name, ports[2 * i], ports[2 * i + 1])
                             for i, name in enumerate(names))
            first.configure(second)
            second.configure(first)
        except BaseException:
            shutil.rmtree(self.root, ignore_errors=True)
            raise
        self.instances = {first.name: first, second.name: second}

    def __enter__(self):
        try:
            for instance in self.instances.values():
                instance.start()
            self.wait_connected()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self.stop_all()
        shutil.rmtree(self.root, ignore_errors=True)

    def folder(self, name):
        """The shared folder as seen on that side."""
        return self.instances[name].folder

    def wait_connected(self, timeout=SYNC_TIMEOUT):
        """Every running side done with its scans and, when both run, connected to the other."""
        running = [instance for instance in self.instances.values() if instance.process]

        def ready():
            for instance in running:
                instance.check_running()
            try:
                return (all(instance.folder_idle() for instance in running)
                        and (len(running) < 2 or (running[0].connected_to(running[1])
                                                  and running[1].connected_to(running[0]))))
            except OSError:  # a busy engine may drop a request: ask again
                return False
        self._wait(ready, "Syncthing " + " and ".join(instance.name for instance in running) + " to be ready", timeout)

    def stop(self, name):
        """Takes one side offline; returns True when it shut down cleanly (not killed)."""
        return self.instances[name].stop()

    def start(self, name):
        """Brings a stopped side back and waits until it has scanned its folder and, when the other
        side runs, the two are connected again."""
        self.instances[name].start()
        self.wait_connected()

    def stop_all(self):
        """Returns True when every running instance shut down cleanly."""
        return all([instance.stop() for instance in self.instances.values()])

    def wait_for_file(self, name, file_name, data, timeout=SYNC_TIMEOUT):
        """Waits until the file on that side holds exactly these bytes."""
        folder = self.folder(name)
        self._wait(lambda: read_file(folder, file_name) == data, f"{file_name} with {len(data)} bytes in {folder}",
                   timeout)

    def wait_for_conflict_copy(self, name, timeout=SYNC_TIMEOUT):
        """Waits until a conflict copy is on that side, and returns the conflict copies' names."""
        folder = self.folder(name)
        return self._wait(lambda: conflict_copies(folder), f"a conflict copy in {folder}", timeout)

    def _wait(self, condition, what, timeout):
        """wait_until, with the end of both logs when it times out."""
        try:
            return wait_until(condition, what, timeout)
        except AssertionError as error:
            logs = "".join(f"\n--- Syncthing {instance.name}:\n{instance.log_tail()}"
                           for instance in self.instances.values())
            raise AssertionError(f"{error}{logs}") from None
