#!/usr/bin/env python3
"""The demo update, run by scripts/demo inside scripts/with-wine:

    demo/run_demo.py BUILD_DIR DEMO_DIR SCREENSHOT [--reset]

DEMO_DIR/site is what nginx serves: demo/server/ plus a newer main program,
a larger data file, and the current updater and settings (older than the
installed ones). DEMO_DIR/app is the application folder; it is laid out with
an older main program on the first run (or with --reset) and kept, so the
next run finds nothing to update. A fake Oracle client home is registered
for the length of the run so the alias step has a TNSNames.ora to supply.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE_ROOT / "tests" / "e2e"))

from harness import files, wine  # noqa: E402
from harness.context import Build  # noqa: E402
from harness.servers import Nginx  # noqa: E402
from harness.winpath import win  # noqa: E402

MAIN = "VxDemo.exe"
SERVER_TIME = files.utc(2025, 3, 5, 14, 37, 42)
PUBLISHED_TIME = files.utc(2024, 1, 1, 8, 0, 0)
INSTALLED_TIME = files.utc(2025, 1, 2, 9, 30, 15)
ORACLE_KEY = r"HKLM\SOFTWARE\ORACLE"
# Xvfb has no window manager to draw title bars: the updater (and the helper
# that watches it) run in a Wine desktop of their own, which draws them.
DESKTOP = "VxDemo"
DESKTOP_PROGRAMS = ("VxUpdate.exe", "vxe2e_helper.exe")


def use_own_desktop(logs: Path) -> None:
    wine.reg(["add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", DESKTOP, "/t", "REG_SZ", "/d", "560x280",
              "/f"], logs, "desktop")
    for program in DESKTOP_PROGRAMS:
        wine.reg(["add", rf"HKCU\Software\Wine\AppDefaults\{program}\Explorer", "/v", "Desktop", "/t", "REG_SZ",
                  "/d", DESKTOP, "/f"], logs, f"desktop-{program}")


def leave_own_desktop(logs: Path) -> None:
    for program in DESKTOP_PROGRAMS:
        wine.reg(["delete", rf"HKCU\Software\Wine\AppDefaults\{program}", "/f"], logs, f"undesktop-{program}")
    wine.reg(["delete", r"HKCU\Software\Wine\Explorer\Desktops", "/v", DESKTOP, "/f"], logs, "undesktop")


def settings(url: str) -> bytes:
    return files.ini([
        ("PROGRAM", [("PROGRAMNAME", "VxDemo"), ("MAINPROGRAM", MAIN), ("PARAM", '/demo "second value"')]),
        ("SERVER", [("URL", url), ("TEXEFILEEXT", ".txt.ini")]),
        ("DB", [("DEFNAME", "VXDEMO"), ("IP", "127.0.0.1"), ("Port", "1521"), ("SID", "DEMO")]),
        ("LIST", [(MAIN, ""), ("readme.txt", ""), ("vxdemo.dll", ""), ("help.dat", "")]),
    ])


def build_site(site: Path, build: Build, url: str) -> None:
    shutil.rmtree(site, ignore_errors=True)
    for source in sorted((SOURCE_ROOT / "demo" / "server").iterdir()):
        files.put(site / source.name, source.read_bytes(), SERVER_TIME)
    files.copy(build.mainprog, site / MAIN.lower(), SERVER_TIME, suffix=b"\0VxDemo 2.0")
    help_data = b"".join(f"help page {i:06d}\n".encode() for i in range(90000))
    files.put(site / "help.dat", help_data, SERVER_TIME)
    files.copy(build.updater, site / "vxupdate.exe", PUBLISHED_TIME)
    files.put(site / "vxupdate.ini", settings(url), PUBLISHED_TIME)


def lay_out_app(app: Path, build: Build, url: str, reset: bool) -> None:
    if reset:
        shutil.rmtree(app, ignore_errors=True)
    if not (app / MAIN).exists():
        app.mkdir(parents=True, exist_ok=True)
        files.copy(build.mainprog, app / MAIN, INSTALLED_TIME, suffix=b"\0VxDemo 1.0")
    files.put(app / "VxUpdate.ini", settings(url))
    # The freshly built updater, newer than the published copy.
    files.copy(build.updater, app / "VxUpdate.exe")


def lay_out_oracle(home: Path, logs: Path) -> Path:
    tns = home / "network" / "ADMIN" / "TNSNames.ora"
    if not tns.exists():
        files.put(tns, b"# Oracle names of this machine\r\nOTHERDB =\r\n  (DESCRIPTION =\r\n"
                       b"    (CONNECT_DATA = (SID = OTHER)))\r\n")
    wine.reg(["add", ORACLE_KEY + r"\ALL_HOMES", "/v", "LAST_HOME", "/t", "REG_SZ", "/d", "0", "/f"], logs, "reg1")
    wine.reg(["add", ORACLE_KEY + r"\ALL_HOMES\ID0", "/v", "PATH", "/t", "REG_SZ", "/d", win(home), "/f"], logs,
             "reg2")
    return tns


def cropped(screenshot: Path) -> Path:
    return screenshot.with_name(screenshot.stem + "-cropped.png")


def show_files(title: str, folder: Path) -> None:
    print(f"\n{title} ({folder})")
    print(f"  {'name':<28} {'bytes':>9}  last written (UTC)")
    for name, state in files.snapshot(folder, ignore=(MAIN + ".runs.txt",)).items():
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(state.mtime))
        print(f"  {name:<28} {state.size:>9}  {stamp}")


def progress_seen(log: Path) -> bool:
    """The window is on screen with its rows and a transfer under way."""
    if not log.exists():
        return False
    for line in reversed(log.read_text(encoding="utf-8", errors="replace").splitlines()):
        event = json.loads(line)
        if event.get("event") != "window" or not event.get("visible"):
            continue
        controls = event.get("controls", [])
        rows = any(c.get("rows") for c in controls)
        moving = any(c.get("pos", 0) > 0 for c in controls if "pos" in c)
        return rows and moving
    return False


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("demo_dir", type=Path)
    parser.add_argument("screenshot", type=Path)
    parser.add_argument("--reset", action="store_true")
    args = parser.parse_args()
    build = Build(args.build_dir.resolve(), SOURCE_ROOT)
    demo = args.demo_dir.resolve()
    logs = demo / "logs"
    shutil.rmtree(logs, ignore_errors=True)
    logs.mkdir(parents=True)
    build.ensure_helper(logs)
    app, site = demo / "app", demo / "site"

    shutil.rmtree(demo / "nginx", ignore_errors=True)
    nginx = Nginx(demo / "nginx", site, server_extra="limit_rate 400k;")
    nginx.start()
    try:
        build_site(site, build, nginx.url)
        lay_out_app(app, build, nginx.url, args.reset)
        if args.reset:
            shutil.rmtree(demo / "oracle", ignore_errors=True)
        tns = lay_out_oracle(demo / "oracle", logs)
        use_own_desktop(logs)
        tns_before = tns.read_bytes()
        runs_file = app / (MAIN + ".runs.txt")
        runs_before = runs_file.read_bytes().count(b"\n") if runs_file.exists() else 0
        print(f"Server: nginx on {nginx.url} serving {site}")
        show_files("Application folder before the run", app)

        watcher = wine.Watcher(build.helper, logs, "demo")
        watcher.start()
        updater = wine.start([win(app / "VxUpdate.exe")], logs, "updater", cwd=app)
        shot = False
        deadline = time.monotonic() + 30
        while updater.poll() is None and time.monotonic() < deadline and not shot:
            if progress_seen(watcher.log):
                args.screenshot.parent.mkdir(parents=True, exist_ok=True)
                subprocess.run(["import", "-window", "root", str(args.screenshot)], check=False, timeout=30)
                # The same picture cut down to the Wine desktop (the screen around it is black).
                subprocess.run(["convert", str(args.screenshot), "-trim", "+repage", str(cropped(args.screenshot))],
                               check=False, timeout=30)
                shot = True
            time.sleep(0.1)
        ended = wine.wait(updater, 120)
        wine.wait_until_quiet(app, 30)
        log = watcher.stop()

        print(f"\nThe updater {'ended' if ended else 'did NOT end and was stopped'}.")
        requests = nginx.new_requests()
        print(f"Requests it sent ({len(requests)}):")
        for r in requests:
            print(f"  {r.method:<4} {r.target:<16} -> {r.status}, {r.body_bytes} body bytes")
        rows = []
        for event in log.windows:
            for control in event.get("controls", []):
                rows = control.get("rows") or rows
        print("Rows of its list at the end:" if rows else "Its list stayed empty: every file was current.")
        for row in rows:
            print("  " + " | ".join(row["cells"]))
        print("Message boxes:" if log.boxes else "Message boxes: none.")
        for box in log.boxes:
            print(f"  [{box.get('title')}] {' '.join(box.get('texts', []))!r}")
        show_files("Application folder after the run", app)
        runs = runs_file.read_bytes().decode("cp949").splitlines() if runs_file.exists() else []
        print("\nThe main program received:")
        for line in runs[runs_before:] or ["(it was not started)"]:
            command_line, _, folder = line.partition("\t")
            print(f"  command line: {command_line}\n  current folder: {folder}")
        tns_after = tns.read_bytes() if tns.exists() else b""
        added = tns_after[len(tns_before):] if tns_after.startswith(tns_before) else b""
        print(f"\nOracle alias: {'entry appended to ' + str(tns) if added else 'TNSNames.ora already had it'}")
        if added:
            print("  " + added.decode("cp949").replace("\r\n", "\n  ").rstrip())
        print(f"\nScreenshot taken mid-run: {args.screenshot} (cut to the window's desktop: {cropped(args.screenshot)})"
              if shot else "\nNo screenshot: the window showed no transfer in progress (nothing to fetch).")
        return 0 if ended else 1
    finally:
        leave_own_desktop(logs)
        wine.reg(["delete", ORACLE_KEY, "/f"], logs, "reg-clean")
        nginx.stop()
        wine.kill_all_started()


if __name__ == "__main__":
    sys.exit(main())
