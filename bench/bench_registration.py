#!/usr/bin/env python3
"""Figures for one registration call of vardocket, beside its peers.

For each database (SQLite always; MariaDB and PostgreSQL when their ODBC
connection strings are in VARDOCKET_TEST_MARIADB / VARDOCKET_TEST_POSTGRESQL):

- one registration (duplicate check + INSERT, detailed log off) against the
  same SELECT + INSERT done by `isql` through the same ODBC driver and by the
  database's own command-line client, each as one process, run interleaved;
  medians of the wall time and of the peak memory (max RSS);
- the same registration with the audit log on (`LogFile` set: one JSON line
  appended per call), and the line's own cost on the usage path, which
  reaches no database (wall and CPU time);
- where the time goes: process start alone (the usage path), start + driver
  load + connect (`vardocket test`), and the whole call;
- the call with DOCUMENTS_MNG holding 0, 10,000 and 1,000,000 rows.

With --baseline OTHER_BINARY (another build of vardocket, say before a
change) that binary's registration runs interleaved with the others, and the
ratio of the two is printed.

Prints figures only; it asserts nothing.
Usage: bench_registration.py VARDOCKET_BINARY SCHEMA_DIR [--runs N] [--sizes 0,10000,1000000]
                             [--baseline OTHER_BINARY]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def parse_odbc(connection_string):
    fields = {}
    for piece in connection_string.split(";"):
        if "=" in piece:
            key, value = piece.split("=", 1)
            fields[key.strip().lower()] = value.strip().strip("{}")
    return fields


def run_once(argv, env=None, stdin_text=None, measure_memory=False):
    """Wall time in ms, max RSS in KiB and exit status of one process.

    posix_spawn keeps our own cost per run small and constant. Its child
    shares this interpreter's memory until exec, and the kernel counts that in
    the child's peak RSS, so memory is measured by GNU time, a small program
    whose own child starts from its small image.
    """
    stdin_path = os.devnull
    if stdin_text is not None:
        handle, stdin_path = tempfile.mkstemp(prefix="stdin-")
        with os.fdopen(handle, "w") as stdin_file:
            stdin_file.write(stdin_text)
    memory_file = None
    if measure_memory:
        handle, memory_file = tempfile.mkstemp(prefix="rss-")
        os.close(handle)
        argv = ["/usr/bin/time", "-f", "%M", "-o", memory_file] + list(argv)
    program = shutil.which(argv[0]) or argv[0]
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(program, argv, env if env is not None else os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    elapsed = (time.perf_counter() - start) * 1000.0
    global last_cpu_ms
    last_cpu_ms = (usage.ru_utime + usage.ru_stime) * 1000.0
    if stdin_text is not None:
        os.unlink(stdin_path)
    peak = usage.ru_maxrss
    if memory_file:
        with open(memory_file) as figures:
            peak = int(figures.read().split()[-1])
        os.unlink(memory_file)
    return elapsed, peak, os.waitstatus_to_exitcode(status)


# CPU time (user + system) of the last process run_once waited for, in ms:
# on a busy machine far steadier than the wall time.
last_cpu_ms = 0.0


def audit_line_cost(tool, logging_tool, env, runs):
    """The audit line's own cost, from the usage path (no database) with and
    without LogFile, interleaved: medians of the wall and the CPU time."""
    figures = {"without": ([], []), "with LogFile": ([], [])}
    for _ in range(runs):
        for name, binary in (("without", tool), ("with LogFile", logging_tool)):
            elapsed, _, _ = run_once([binary], env=env)
            figures[name][0].append(elapsed)
            figures[name][1].append(last_cpu_ms)
    print("\nthe audit line's cost: the usage path, medians of %d interleaved runs" % runs)
    for name, (wall, cpu) in figures.items():
        print("  %-14s wall %7.3f ms   cpu %7.3f ms" % (name, median(wall), median(cpu)))
    print("  difference     wall %7.3f ms   cpu %7.3f ms" %
          (median(figures["with LogFile"][0]) - median(figures["without"][0]),
           median(figures["with LogFile"][1]) - median(figures["without"][1])))


class Target:
    def __init__(self, name, connection_string, native_argv, schema_file, workdir):
        self.name = name
        self.connection_string = connection_string
        self.native_argv = native_argv  # argv that reads SQL from stdin
        self.schema_file = schema_file
        self.workdir = workdir

    def native_sql(self, sql):
        subprocess.run(self.native_argv, input=sql.encode(), check=True, stdout=subprocess.DEVNULL)

    def reset_table(self):
        self.native_sql("DROP TABLE IF EXISTS DOCUMENTS_MNG;\n" + open(self.schema_file).read())

    def fill(self, rows):
        if rows == 0:
            return
        if self.name == "sqlite":
            sql = ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
                   "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
                   "SELECT 1, 323, printf('%%09d0001', i), 'fill-' || i || '.pdf', 'bench', datetime('now'), 'fill' FROM n;" % rows)
        elif self.name == "mariadb":
            sql = ("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
                   "SELECT 1, 323, LPAD(seq, 13, '0'), CONCAT('fill-', seq, '.pdf'), 'bench', NOW(), 'fill' FROM seq_1_to_%d;" % rows)
        else:
            sql = ("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
                   "SELECT 1, 323, LPAD(i::text, 13, '0'), 'fill-' || i || '.pdf', 'bench', LOCALTIMESTAMP(0), 'fill' "
                   "FROM generate_series(1, %d) AS i; ANALYZE DOCUMENTS_MNG;" % rows)
        self.native_sql(sql)

    def sysdate(self):
        return {"sqlite": "datetime('now','localtime')", "mariadb": "SYSDATE()", "postgresql": "LOCALTIMESTAMP(0)"}[self.name]

    def statements(self, file_name):
        select = "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = '%s'" % file_name
        insert = ("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
                  "VALUES (1, 323, '0000123450007', '%s', 'anna', %s, 'invoice copy')" % (file_name, self.sysdate()))
        return select, insert


def make_targets(schema_dir, workdir):
    targets = []
    sqlite_file = os.path.join(workdir, "bench.db")
    targets.append(Target("sqlite", "Driver=SQLite3;Database=%s" % sqlite_file, ["sqlite3", sqlite_file],
                          os.path.join(schema_dir, "sqlite.sql"), workdir))
    mariadb = os.environ.get("VARDOCKET_TEST_MARIADB")
    if mariadb:
        f = parse_odbc(mariadb)
        argv = ["mariadb", "--batch", "-h", f.get("server", "127.0.0.1"), "-P", f.get("port", "3306"),
                "-u", f.get("uid", ""), "-p" + f.get("pwd", ""), f.get("database", "")]
        if "socket" in f:
            argv[2:6] = ["-S", f["socket"]]
        targets.append(Target("mariadb", mariadb, argv, os.path.join(schema_dir, "mariadb.sql"), workdir))
    postgresql = os.environ.get("VARDOCKET_TEST_POSTGRESQL")
    if postgresql:
        f = parse_odbc(postgresql)
        os.environ["PGPASSWORD"] = f.get("pwd", "")
        argv = ["psql", "-q", "-X", "-v", "ON_ERROR_STOP=1", "-h", f.get("server", "127.0.0.1"), "-p", f.get("port", "5432"),
                "-U", f.get("uid", ""), "-d", f.get("database", "")]
        targets.append(Target("postgresql", postgresql, argv, os.path.join(schema_dir, "postgresql.sql"), workdir))
    return targets


def tool_folder(binary, workdir, connection_string, extra_settings=""):
    folder = tempfile.mkdtemp(prefix="tool-", dir=workdir)
    shutil.copy(binary, os.path.join(folder, "vardocket"))
    with open(os.path.join(folder, "vardocket.ini"), "w") as ini:
        ini.write("[General]\nConnectionString=%s\nMsgBoxOnError=0\nDetailedLog=0\n%s" %
                  (connection_string, extra_settings))
    return os.path.join(folder, "vardocket")


def median(values):
    return statistics.median(values)


def compare_peers(target, tool, logging_tool, runs, env, baseline=None):
    counter = [0]

    def next_name():
        counter[0] += 1
        return "bench-%d-%d.pdf" % (os.getpid(), counter[0])

    def tool_call(measure_memory=False):
        return run_once([tool, "1", "323", "12345", next_name(), "anna", "invoice copy", "7"], env=env,
                        measure_memory=measure_memory)

    def logging_tool_call(measure_memory=False):
        return run_once([logging_tool, "1", "323", "12345", next_name(), "anna", "invoice copy", "7"], env=env,
                        measure_memory=measure_memory)

    def isql_call(measure_memory=False):
        select, insert = target.statements(next_name())
        return run_once(["isql", "-b", "-k", target.connection_string], env=env,
                        stdin_text=select + "\n" + insert + "\n", measure_memory=measure_memory)

    def native_call(measure_memory=False):
        select, insert = target.statements(next_name())
        return run_once(target.native_argv, env=env, stdin_text=select + ";\n" + insert + ";\n",
                        measure_memory=measure_memory)

    def baseline_call(measure_memory=False):
        return run_once([baseline, "1", "323", "12345", next_name(), "anna", "invoice copy", "7"], env=env,
                        measure_memory=measure_memory)

    def start_only(measure_memory=False):
        return run_once([tool], env=env, measure_memory=measure_memory)

    def connect_only(measure_memory=False):
        return run_once([tool, "test"], env=env, measure_memory=measure_memory)

    commands = [("vardocket", tool_call), ("vardocket with LogFile", logging_tool_call), ("isql", isql_call),
                (target.native_argv[0], native_call),
                ("vardocket (usage: start only)", start_only), ("vardocket test (start+connect)", connect_only)]
    if baseline:
        commands.append(("baseline vardocket", baseline_call))
    figures = {name: ([], []) for name, _ in commands}
    for name, call in commands:  # warm the caches once
        call()
    for _ in range(runs):
        for name, call in commands:
            elapsed, rss, status = call()
            if name in ("vardocket", "vardocket with LogFile", "isql", "baseline vardocket") and status != 0:
                raise SystemExit("%s failed on %s with status %d" % (name, target.name, status))
            figures[name][0].append(elapsed)
            figures[name][1].append(rss)
    for name, call in commands:
        figures[name][1].clear()
    for _ in range(5):
        for name, call in commands:
            figures[name][1].append(call(measure_memory=True)[1])
    print("\n%s: medians of %d interleaved runs" % (target.name, runs))
    for name, (times, rss) in figures.items():
        print("  %-32s %8.2f ms   max RSS %6d KiB" % (name, median(times), median(rss)))
    tool_ms = median(figures["vardocket"][0])
    print("  ratio vardocket / isql           %8.2f" % (tool_ms / median(figures["isql"][0])))
    print("  ratio with LogFile / isql        %8.2f" %
          (median(figures["vardocket with LogFile"][0]) / median(figures["isql"][0])))
    print("  ratio vardocket / %-13s %8.2f" % (target.native_argv[0], tool_ms / median(figures[target.native_argv[0]][0])))
    if baseline:
        print("  ratio vardocket / baseline      %8.2f" % (tool_ms / median(figures["baseline vardocket"][0])))
    return tool_ms


def scale(target, tool, runs, sizes, env):
    print("\n%s: one registration by table size (median of %d)" % (target.name, runs))
    results = {}
    for rows in sizes:
        target.reset_table()
        target.fill(rows)
        times = []
        for i in range(runs + 1):
            elapsed, _, status = run_once([tool, "1", "323", "12345", "scale-%d-%d.pdf" % (rows, i)], env=env)
            if status != 0:
                raise SystemExit("registration failed at %d rows" % rows)
            if i:
                times.append(elapsed)
        results[rows] = median(times)
        print("  %9d rows  %8.2f ms" % (rows, results[rows]))
    smallest, largest = min(sizes), max(sizes)
    print("  ratio %d rows / %d rows  %.2f" % (largest, smallest, results[largest] / results[smallest]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("schema_dir")
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--sizes", default="0,10000,1000000")
    parser.add_argument("--baseline", help="another vardocket binary, run interleaved for comparison")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    env = dict(os.environ, VARDOCKET_PAUSE_MS="0")
    with tempfile.TemporaryDirectory(prefix="vardocket-bench-") as workdir:
        audit_line_cost(tool_folder(args.binary, workdir, ""),
                        tool_folder(args.binary, workdir, "", "LogFile=audit.log\n"), env, 10 * args.runs)
        for target in make_targets(args.schema_dir, workdir):
            target.reset_table()
            tool = tool_folder(args.binary, workdir, target.connection_string)
            # The audit log in a file of its own per database, beside the settings.
            logging_tool = tool_folder(args.binary, workdir, target.connection_string, "LogFile=audit.log\n")
            baseline = tool_folder(args.baseline, workdir, target.connection_string) if args.baseline else None
            compare_peers(target, tool, logging_tool, args.runs, env, baseline)
            scale(target, tool, max(20, args.runs // 2), sizes, env)


if __name__ == "__main__":
    main()
