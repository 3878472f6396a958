"""Group Policy above the settings file (a value set with reg.exe wins over
the file's, the run log names its source, a value of the wrong type is a
WARN line), a published settings file that keeps the desk's own RING and
policy-set keys, and the run's Application event read back from Wine."""
import re

from . import files, runlog
from .checks import T_LOCAL, T_SERVER, T_SERVER_OLD, expect_installed
from .context import MAIN, RUN_LOG, Scenario
from .scenarios_faults import UNKNOWN_HOST_URL

POLICY_ROOT = r"HKLM\SOFTWARE\Policies\VxUpdate"
# Group Policy writes the machine's own view; the updater reads that one.
NATIVE_VIEW = "/reg:64"
PUBLISHED_URL = "http://published.invalid/"


def set_policy(s: Scenario, key: str, name: str, kind: str, data: str) -> None:
    code = s.reg(["add", key, "/v", name, "/t", kind, "/d", data, "/f"], f"reg-{name}", NATIVE_VIEW)
    s.expect_equal(code, 0, f"reg add {key} {name}")


def program_key(s: Scenario) -> str:
    """The scenario's own policy key: scenarios run side by side, so none
    sets the every-program key."""
    return POLICY_ROOT + "\\" + s.program_name


def clear_policy(s: Scenario) -> None:
    s.reg(["delete", program_key(s), "/f"], "reg-clean", NATIVE_VIEW)


def policy_over_ini(s: Scenario) -> None:
    """The program's policy key names the server, the desk's file another:
    the policy's is used and the settings line says so; a REG_BINARY value
    is ignored with its WARN line. The published settings file, fetched and
    installed, keeps the desk's URL (set by policy) and RING."""
    clear_policy(s)
    try:
        nginx = s.nginx()
        main_v2 = s.main_program(b"v2")
        s.install_updater()
        files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
        s.write_settings(UNKNOWN_HOST_URL, [MAIN], server=[("RING", "early")], mtime=T_LOCAL)
        published = files.ini([("PROGRAM", [("PROGRAMNAME", s.program_name), ("MAINPROGRAM", MAIN)]),
                               ("SERVER", [("URL", PUBLISHED_URL), ("RING", "late"), ("TIMEOUT", "20")]),
                               ("LIST", [(MAIN, "")])])
        s.publish("main.exe", main_v2, T_SERVER)
        s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
        s.publish("vxupdate.ini", published, T_SERVER)
        set_policy(s, program_key(s), "SERVER.URL", "REG_SZ", nginx.url)
        set_policy(s, program_key(s), "SERVER.LISTTIMEOUT", "REG_BINARY", "00")

        result = s.run()
        s.expect_clean_run(result, "policy URL")
        expect_installed(s, MAIN, main_v2, T_SERVER, "policy URL")
        block = runlog.last_block(s.app / RUN_LOG)
        line = [m for m in runlog.messages(block, "run") if m.startswith("settings ")]
        s.expect(line and f"URL {nginx.url}," in line[0] and "sources: policy SERVER.URL; ini " in line[0],
                 f"policy URL: the settings line names the policy's URL and its source: {line}")
        warning = (f'policy {program_key(s)} value "SERVER.LISTTIMEOUT" is neither text (REG_SZ) nor a number '
                   "(REG_DWORD): ignored")
        s.expect(warning in runlog.messages(block, "settings"), f"policy URL: no WARN line {warning!r}")
        kept = published.replace(f"URL={PUBLISHED_URL}".encode(), f"URL={UNKNOWN_HOST_URL}".encode())
        kept = kept.replace(b"RING=late", b"RING=early")
        expect_installed(s, "VxUpdate.ini", kept, T_SERVER, "the published settings keep the desk's URL and RING")

        # The kept file carries the published time: the next run finds it current.
        nginx.new_requests()  # the first run's
        result = s.run()
        s.expect_clean_run(result, "second run")
        s.expect_equal([r.path for r in nginx.new_requests() if r.method == "GET"], [],
                       "second run: files fetched")
    finally:
        clear_policy(s)


def event_lines(s: Scenario) -> list:
    """(type, event ID, text) of every event the last run reported, as Wine
    shows them: Wine keeps no Event Log, it writes each event's header on
    the advapi channel and its text on the eventlog channel."""
    err = (s.logs / f"run{s._runs}.err").read_text(encoding="utf-8", errors="replace")
    heads = re.findall(r"ReportEventW \(\w+,0x([0-9a-f]{4}),0x[0-9a-f]{4},0x([0-9a-f]{8}),", err)
    bodies = re.findall(r'eventlog:ReportEventW L"(.*)"', err)
    return [(int(t, 16), int(i, 16), bodies[n] if n < len(bodies) else None) for n, (t, i) in enumerate(heads)]


# Wine prints events only when asked to.
EVENT_CHANNELS = {"WINEDEBUG": "-all,fixme+advapi,err+eventlog,trace+eventlog"}
ERROR_TYPE, INFORMATION_TYPE = 0x0001, 0x0004


def run_event(s: Scenario) -> None:
    """A run that cannot reach its server writes one Error event 1004 naming
    the program, the folder and the first ERROR line; a clean run writes
    none, and with EVENTLOG=all one Information event 1001."""
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.write_settings(UNKNOWN_HOST_URL, [MAIN])
    result = s.run(env=EVENT_CHANNELS)
    s.expect_clean_run(result, "unreachable")
    events = event_lines(s)
    s.expect_equal([(t, i) for t, i, _ in events], [(ERROR_TYPE, 1004)], "unreachable: the events")
    if events:
        text = events[0][2] or ""
        s.expect(text.startswith(f"VxUpdate: {s.program_name}\\r\\nfolder: ") and "\\r\\nlast=unreachable\\r\\nERROR "
                 in text, f"unreachable: the event's text {text!r}")

    s.new_app("clean")
    nginx = s.nginx()
    s.install_updater()
    files.put(s.app / MAIN, s.main_program(b"v1"), T_LOCAL)
    s.publish("main.exe", s.main_program(b"v1"), T_SERVER_OLD)
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.write_settings(nginx.url, [MAIN], mtime=T_SERVER)
    s.publish("vxupdate.ini", (s.app / "VxUpdate.ini").read_bytes(), T_SERVER_OLD)
    result = s.run(env=EVENT_CHANNELS)
    s.expect_clean_run(result, "clean run")
    s.expect_equal(event_lines(s), [], "clean run: the events")

    s.write_settings(nginx.url, [MAIN], mtime=T_SERVER, program=[("EVENTLOG", "all")])
    s.publish("vxupdate.ini", (s.app / "VxUpdate.ini").read_bytes(), T_SERVER_OLD)
    result = s.run(env=EVENT_CHANNELS)
    s.expect_clean_run(result, "EVENTLOG=all")
    s.expect_equal([(t, i) for t, i, _ in event_lines(s)], [(INFORMATION_TYPE, 1001)], "EVENTLOG=all: the events")
