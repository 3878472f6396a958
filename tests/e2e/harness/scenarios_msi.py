"""Scenarios of the desks' MSI built for named programs: two on one machine."""
import os
import subprocess
from pathlib import Path

from . import files, wine
from .checks import T_LOCAL
from .context import Scenario
from .scenarios_deploy import SOURCE_ROOT, msiexec, read_ini
from .winpath import win

EVENT_SOURCE = r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\VxUpdate"


def shortcut_folders() -> list:
    """Where Wine's msiexec puts desktop and Start menu shortcuts."""
    drive = Path(os.environ["WINEPREFIX"]) / "drive_c"
    folders = [drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs",
               drive / "users" / "Public" / "Desktop"]
    for user in (drive / "users").iterdir():
        folders += [user / "Desktop", user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"]
    return [f for f in folders if f.is_dir()]


def shortcuts(name: str) -> list:
    """Every shortcut named `name`, as (folder, bytes)."""
    found = []
    for folder in shortcut_folders():
        link = folder / (name + ".lnk")
        if link.is_file():
            found.append((folder.name, link.read_bytes()))
    return sorted(found)


def remove_shortcuts(name: str) -> None:
    for folder in shortcut_folders():
        (folder / (name + ".lnk")).unlink(missing_ok=True)


def event_source(s: Scenario, label: str) -> str:
    """reg query's answer for the Event Log source, "" when there is none."""
    rc = wine.reg(["query", EVENT_SOURCE], s.logs, label)
    return (s.logs / f"{label}.out").read_bytes().decode("utf-8", "replace") if rc == 0 else ""


def msi_two_programs(s: Scenario) -> None:
    """Two programs' packages (scripts/msi --name) on one machine: each
    places its own updater, settings file and shortcut, installing the
    second leaves the first as it was, and uninstalling one leaves the other
    whole. The Event Log source stays while either is installed."""
    programs = {"Sales": {}, "Stock": {}}
    for label, program in programs.items():
        program["name"] = f"VxE2E {label}"
        program["msi"] = s.dir / f"{label}.msi"
        made = subprocess.run([str(SOURCE_ROOT / "scripts" / "msi"), "--version", "1.0.0", "--name", program["name"],
                               "--updater", str(s.build.updater), "--out", str(program["msi"])],
                              capture_output=True, text=True)
        if not s.expect(made.returncode == 0, f"scripts/msi --name {label} failed: {made.stdout}{made.stderr}"):
            return
        remove_shortcuts(program["name"])
        s.new_app(label.lower())
        program["app"] = s.app
        files.put(s.app / f"{label}.exe", b"the main program " + label.encode(), T_LOCAL)
        (s.app / "data.txt").write_bytes(b"the application's own file")
    sales, stock = programs["Sales"], programs["Stock"]
    # Another package on this machine may hold the source already.
    held_before = bool(event_source(s, "event-source-before"))

    sales_properties = {"APPDIR": win(sales["app"]) + "\\", "URL": "http://127.0.0.1:9/sales/",
                        "MAINPROGRAM": "Sales.exe", "SHORTCUT": "both", "TIMEOUT": "20", "DBIP": "10.1.2.3",
                        "LOGLEVEL": "debug", "REPORT": "off"}
    rc = msiexec(s, ["/i", win(sales["msi"]), "/qn", *[f"{k}={v}" for k, v in sales_properties.items()]],
                 "install-sales")
    s.expect_equal(rc, 0, "Sales: msiexec /i exit code")
    sales_ini = sales["app"] / "VxUpdate.ini"
    s.expect_equal(read_ini(sales_ini) if sales_ini.exists() else {},
                   {("SERVER", "URL"): "http://127.0.0.1:9/sales/", ("PROGRAM", "MAINPROGRAM"): "Sales.exe",
                    ("SERVER", "TIMEOUT"): "20", ("SERVER", "REPORT"): "off", ("DB", "IP"): "10.1.2.3",
                    ("LOG", "LEVEL"): "debug", ("LIST", "SALES.EXE"): "1"},
                   "Sales: the settings file, every property given written under its key")
    sales_links = shortcuts(sales["name"])
    s.expect_equal(len(sales_links), 2, f"Sales: its desktop and Start menu shortcuts {sales_links}")
    s.expect("EventMessageFile" in event_source(s, "event-source-sales"),
             "Sales: the Event Log source VxUpdate is registered")
    sales_files = {name: (sales["app"] / name).read_bytes() for name in os.listdir(sales["app"])}

    rc = msiexec(s, ["/i", win(stock["msi"]), "/qn", f"APPDIR={win(stock['app'])}\\", "URL=http://127.0.0.1:9/stock/",
                     "MAINPROGRAM=Stock.exe", "SHORTCUT=desktop", "RING=early"], "install-stock")
    s.expect_equal(rc, 0, "Stock: msiexec /i exit code")
    stock_ini = stock["app"] / "VxUpdate.ini"
    s.expect_equal(read_ini(stock_ini) if stock_ini.exists() else {},
                   {("SERVER", "URL"): "http://127.0.0.1:9/stock/", ("PROGRAM", "MAINPROGRAM"): "Stock.exe",
                    ("SERVER", "RING"): "early", ("LIST", "STOCK.EXE"): "1"}, "Stock: the settings file")
    s.expect_equal(len(shortcuts(stock["name"])), 1, "Stock: its desktop shortcut")
    s.expect_equal({name: (sales["app"] / name).read_bytes() for name in os.listdir(sales["app"])}, sales_files,
                   "Sales' folder after Stock's install")
    s.expect_equal(shortcuts(sales["name"]), sales_links, "Sales' shortcuts after Stock's install")

    stock_files = {name: (stock["app"] / name).read_bytes() for name in os.listdir(stock["app"])}
    stock_links = shortcuts(stock["name"])
    rc = msiexec(s, ["/x", win(sales["msi"]), "/qn"], "uninstall-sales")
    s.expect_equal(rc, 0, "Sales: msiexec /x exit code")
    s.expect_equal(sorted(os.listdir(sales["app"])), ["Sales.exe", "data.txt"],
                   "Sales' folder after its uninstall: the application's own files only")
    s.expect_equal(shortcuts(sales["name"]), [], "Sales' shortcuts after its uninstall")
    s.expect_equal({name: (stock["app"] / name).read_bytes() for name in os.listdir(stock["app"])}, stock_files,
                   "Stock's folder after Sales' uninstall")
    s.expect_equal(shortcuts(stock["name"]), stock_links, "Stock's shortcut after Sales' uninstall")
    s.expect("EventMessageFile" in event_source(s, "event-source-stock"),
             "the Event Log source after Sales' uninstall, with Stock still installed")

    rc = msiexec(s, ["/x", win(stock["msi"]), "/qn"], "uninstall-stock")
    s.expect_equal(rc, 0, "Stock: msiexec /x exit code")
    s.expect_equal(sorted(os.listdir(stock["app"])), ["Stock.exe", "data.txt"], "Stock's folder after its uninstall")
    s.expect_equal(shortcuts(stock["name"]), [], "Stock's shortcut after its uninstall")
    if not held_before:
        s.expect_equal(event_source(s, "event-source-after"), "", "the Event Log source after the last uninstall")
    for program in programs.values():
        remove_shortcuts(program["name"])
