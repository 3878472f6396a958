"""The settings as a desk reads them: a program without a database takes no
Oracle step (no box, so WINDOW=work stays quiet); one with an alias warns on
a desk without the client; a value that cannot be read is one WARN line in
the run log and the default."""
from . import files, runlog
from .checks import T_LOCAL, T_SERVER_OLD, expect_main_started
from .context import DATABASE, MAIN, RUN_LOG, Scenario
from .scenarios_env import ORACLE_KEY
from .scenarios_window import WORK, expect_no_window

SKIPPED = "no database alias ([DB] DEFNAME and Main.ini's DATABASE are empty): the Oracle step is skipped"
UNSIGNED = "[SERVER] PUBLICKEY is not set: this desk's updates are not verified (see docs/security.md)"


def no_oracle_client(s: Scenario) -> None:
    for view in (s.build.registry_view(), s.build.other_registry_view()):
        s.reg(["delete", ORACLE_KEY, "/f"], "reg-clean", view)


def last_block(s: Scenario) -> list:
    return runlog.last_block(s.app / RUN_LOG)


def no_database(s: Scenario) -> None:
    """Without [DB] and without an Oracle client: no box, one line in the
    log, and with WINDOW=work a start with nothing to update shows nothing;
    the same settings with DEFNAME give the client warning."""
    no_oracle_client(s)
    nginx = s.nginx()
    main_v1 = s.main_program(b"v1")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    s.publish("main.exe", main_v1, T_SERVER_OLD)
    s.write_settings(nginx.url, [MAIN], param="/quiet", program=[WORK])
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", (s.app / "VxUpdate.ini").read_bytes(), T_SERVER_OLD)

    result = s.run()
    expect_no_window(s, result, 0, "/quiet", "no database, WINDOW=work")
    s.expect_equal(runlog.messages(last_block(s), "alias"), [SKIPPED], "no database: the alias step's lines")

    # The window of every start: still no box.
    settings = s.write_settings(nginx.url, [MAIN], param="/quiet")
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)
    result = s.run()
    s.expect_clean_run(result, "no database")
    s.expect_equal(result.messages(), [], "no database: message boxes")
    expect_main_started(s, 1, "/quiet", "no database")

    # An alias and no client: the warning, under the program's caption.
    settings = s.write_settings(nginx.url, [MAIN], param="/quiet", extra=[DATABASE])
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)
    result = s.run()
    what = "an alias without the client"
    s.expect_clean_run(result, what)
    s.expect_equal(result.messages(), [(s.caption(), s.oracle_warning())], f"{what}: boxes")
    s.expect_equal(runlog.messages(last_block(s), "alias"), ["no Oracle client home in the registry"],
                   f"{what}: the alias step's lines")
    expect_main_started(s, 2, "/quiet", what)


def settings_warning(s: Scenario) -> None:
    """TIMEOUT=abc: one WARN settings line naming it and the default taken,
    and the run goes on with the default; an unsigned desk says so once."""
    nginx = s.nginx()
    main_v1 = s.main_program(b"v1")
    s.install_updater()
    files.put(s.app / MAIN, main_v1, T_LOCAL)
    s.publish("main.exe", main_v1, T_SERVER_OLD)
    settings = s.write_settings(nginx.url, [MAIN], server=[("TIMEOUT", "abc"), ("MINRATE", "")])
    s.publish("vxupdate.exe", s.build.updater.read_bytes(), T_SERVER_OLD)
    s.publish("vxupdate.ini", settings, T_SERVER_OLD)

    result = s.run()
    s.expect_clean_run(result, "invalid TIMEOUT")
    s.expect_equal(result.messages(), [], "invalid TIMEOUT: message boxes")
    expect_main_started(s, 0, "", "invalid TIMEOUT")
    warnings = [(line.area, line.message) for line in last_block(s) if line.level.strip() == "WARN"]
    s.expect_equal(warnings, [("settings", '[SERVER] TIMEOUT="abc" is not a whole number: the default 30 is taken'),
                              ("settings", UNSIGNED)], "invalid TIMEOUT: the log's WARN lines")
