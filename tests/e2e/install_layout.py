"""The installed program folder: `cmake --install` into a folder whose name needs quoting in a
launcher, then the layout, the launchers (checked by desktop-file-validate, their Exec read back
by the Desktop Entry rules), the icons, and the window class of the program started from there.

    install_layout.py BUILD_FOLDER
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fx_e2e  # noqa: E402
from fx_e2e import check  # noqa: E402

ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def install(build, prefix, *extra):
    subprocess.run(["cmake", "--install", build, "--prefix", prefix, *extra], check=True,
                   stdout=subprocess.DEVNULL)


def read_entry(path):
    """The keys of the [Desktop Entry] group, their values unescaped as strings."""
    values = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values[key] = unescape_string(value)
    return values


def unescape_string(value):
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_arguments(value):
    """Splits an Exec value (already string-unescaped) as a launcher does."""
    args, current, i, quoted, started = [], [], 0, False, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                current.append(value[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            elif c == "%":
                check(value[i + 1:i + 2] == "%", f"a field code in Exec: {value!r}")
                current.append("%")
                i += 1
            else:
                current.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                args.append("".join(current))
            current, started = [], False
        elif c == "%":
            check(value[i + 1:i + 2] == "%", f"a field code in Exec: {value!r}")
            current.append("%")
            started = True
            i += 1
        else:
            check(c not in "\\'><~|&;$*?#()`", f"an unquoted reserved character in Exec: {value!r}")
            current.append(c)
            started = True
        i += 1
    check(not quoted, f"an open quote in Exec: {value!r}")
    if started:
        args.append("".join(current))
    return args


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def check_entry(path, program, icon):
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate {path}:\n{result.stdout}{result.stderr}")
    entry = read_entry(path)
    for key, expected in [("Type", "Application"), ("Name", "Folionex"), ("Categories", "Office;Viewer;"),
                          ("StartupWMClass", "Folionex"), ("Icon", icon), ("TryExec", program)]:
        check(entry.get(key) == expected, f"{path}: {key}={entry.get(key)!r}, expected {expected!r}")
    check(entry.get("Comment"), f"{path}: no Comment")
    check(exec_arguments(entry["Exec"]) == [program], f"{path}: Exec={entry['Exec']!r} does not start {program!r}")
    check(os.access(program, os.X_OK), f"{program} is not executable")


def main():
    build = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="fx-install-")
    try:
        # Every character here needs quoting or escaping in a launcher (cmake itself installs
        # into no folder with a backslash in its name).
        folder = os.path.join(root, "My Books $HOME `x` \"q\" 100%")
        install(build, folder)
        for name in ["Folionex", "folionex-reader.so", "folionex-updater.so", "folionex-pdf-probe", "folionex-reg",
                     "update.pub", "Books/Loading.html", "folionex.svg", "folionex.png", "folionex.desktop"]:
            check(os.path.isfile(os.path.join(folder, name)), f"{name} is not installed")
        check(os.access(os.path.join(folder, "folionex-pdf-probe"), os.X_OK), "folionex-pdf-probe is not executable")
        check(png_size(os.path.join(folder, "folionex.png")) == (256, 256), "folionex.png is not 256 x 256")
        check_entry(os.path.join(folder, "folionex.desktop"), os.path.join(folder, "Folionex"),
                    os.path.join(folder, "folionex.png"))
        check(not os.path.exists(os.path.join(folder, "share")), "share/ installed without FOLIONEX_SYSTEM_INSTALL")

        system = os.path.join(root, "usr local")
        install(build, system)
        install(build, system, "--component", "system")
        hicolor = os.path.join(system, "share/icons/hicolor")
        check(os.path.isfile(os.path.join(hicolor, "scalable/apps/folionex.svg")), "no scalable icon")
        for size in ICON_SIZES:
            png = os.path.join(hicolor, f"{size}x{size}/apps/folionex.png")
            check(os.path.isfile(png) and png_size(png) == (size, size), f"no {size} x {size} icon")
        check_entry(os.path.join(system, "share/applications/folionex.desktop"),
                    os.path.join(system, "Folionex"), "folionex")

        # The desktop matches the program's windows to the launcher by their class.
        os.environ["FOLIONEX_PROGRAM_DIR"] = folder
        with fx_e2e.ProgramCopy() as program:
            process = program.start()
            window = fx_e2e.wait_for_window(process)
            wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True,
                                      text=True, check=True).stdout
            check(wm_class.rstrip().endswith('"Folionex"'), f"window class {wm_class!r}, expected Folionex")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("install layout: ok")


if __name__ == "__main__":
    main()
