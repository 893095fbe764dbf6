#!/usr/bin/env python3
"""vardocket-import against each database's own bulk loader.

For N generated records (default 1,000,000) and each database reachable
(SQLite always; MariaDB and PostgreSQL from VARDOCKET_TEST_MARIADB and
VARDOCKET_TEST_POSTGRESQL), prints the wall time and peak memory (GNU time)
of: the import into an empty DOCUMENTS_MNG, the same file again (every record
already registered), and the loader on the same rows into an empty table
(sqlite3 .import, LOAD DATA LOCAL INFILE, psql \\copy), with the ratio of
each import to the loader. With --rounds N (default 3) each of the three
runs N times, taking turns, and the figures are the medians (the range in
brackets): loader times alone move by a fifth between runs on a shared
machine.

--batch-sizes 5000,50000 times each size in turn (default: the import's
own default, no --batch-size given); --bulk-channel 0 sets
ImportBulkChannel=0 in the import's settings (the ODBC forms); --databases
sqlite,postgresql keeps those alone.

Usage: bench_import.py IMPORT_BINARY SCHEMA_DIR [--records N] [--jobs N] [--rounds N]
                       [--batch-sizes N,...] [--bulk-channel 0|1] [--databases NAME,...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_registration import make_targets, parse_odbc  # noqa: E402

COLUMNS = "FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK"


def write_files(workdir, records):
    """The import file and the loader's file of the same rows."""
    import_path = os.path.join(workdir, "import.csv")
    loader_path = os.path.join(workdir, "loader.csv")
    with open(import_path, "w") as imported, open(loader_path, "w") as loaded:
        imported.write("FirmCode,DocType,DocNumber,FileName,UserName,Description,LineNumber\n")
        for i in range(records):
            imported.write("1,323,%d,scan-%d.pdf,anna,invoice copy %d,1\n" % (i, i, i))
            loaded.write("1,323,%09d0001,scan-%d.pdf,anna,2026-01-01 00:00:00,invoice copy %d\n" % (i, i, i))
    return import_path, loader_path


def timed(argv, stdin_text=None, env=None):
    """Wall seconds and peak RSS in MiB of one command, by GNU time."""
    handle, figures = tempfile.mkstemp(prefix="time-")
    os.close(handle)
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", figures] + argv,
                            input=stdin_text.encode() if stdin_text else None,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    with open(figures) as f:
        seconds, kib = f.read().split()[-2:]
    os.unlink(figures)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s" % (argv[0], result.returncode, result.stderr.decode()[-2000:]))
    return float(seconds), int(kib) / 1024.0


def loader(target, loader_path):
    if target.name == "sqlite":
        return target.native_argv, ".mode csv\n.import %s DOCUMENTS_MNG\n" % loader_path
    if target.name == "mariadb":
        sql = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE DOCUMENTS_MNG FIELDS TERMINATED BY ',' (%s)"
               % (loader_path, COLUMNS))
        return ["mariadb", "--local-infile=1"] + target.native_argv[1:], sql
    return target.native_argv, "\\copy DOCUMENTS_MNG (%s) FROM '%s' WITH (FORMAT csv)\n" % (COLUMNS, loader_path)


def row_count(target):
    out = subprocess.run(target.native_argv, input=b"SELECT COUNT(*) FROM DOCUMENTS_MNG;\n",
                         stdout=subprocess.PIPE, check=True).stdout.decode().split()
    return int(out[-1]) if out[-1].isdigit() else int(out[-3])


def install_import(source_binary, workdir, target, bulk_channel=1):
    """A folder of its own for `target`: a copy of the import beside a
    settings file naming the target's database. Gives the folder and the copy."""
    folder = os.path.join(workdir, target.name)
    os.makedirs(folder, exist_ok=True)
    binary = os.path.join(folder, "vardocket-import")
    subprocess.run(["cp", source_binary, binary], check=True)
    with open(os.path.join(folder, "vardocket.ini"), "w") as ini:
        ini.write("[General]\nConnectionString=%s\nImportBulkChannel=%d\n"
                  % (target.connection_string, bulk_channel))
    return folder, binary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("schema_dir")
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--batch-sizes", default="")
    parser.add_argument("--bulk-channel", type=int, default=1)
    parser.add_argument("--databases", default="")
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="vardocket-import-bench-")
    import_path, loader_path = write_files(workdir, args.records)
    sizes = [int(size) for size in args.batch_sizes.split(",") if size] or [None]
    print("%d records, --jobs %d (server databases), ImportBulkChannel=%d, median of %d rounds"
          % (args.records, args.jobs, args.bulk_channel, args.rounds))
    print("%-11s %-8s %-26s %20s %9s %6s %9s"
          % ("database", "batch", "run", "seconds [range]", "rows/s", "ratio", "peak MiB"))
    wanted = [name for name in args.databases.split(",") if name]
    for target in make_targets(args.schema_dir, workdir):
        if wanted and target.name not in wanted:
            continue
        folder, binary = install_import(args.binary, workdir, target, args.bulk_channel)
        for size in sizes:
            command = [binary, "--no-progress", "--jobs", str(args.jobs)]
            if size:
                command += ["--batch-size", str(size)]
            measure(target, command + [import_path], loader_path, args, size or "default")


def measure(target, command, loader_path, args, size):
    figures = {"first": [], "again": [], "loader": []}
    for _ in range(args.rounds):
        target.reset_table()
        argv, script = loader(target, loader_path)
        figures["loader"].append(timed(argv, script))
        assert row_count(target) == args.records, "the loader did not load every row"
        target.reset_table()
        figures["first"].append(timed(command))
        assert row_count(target) == args.records, "the import did not register every row"
        figures["again"].append(timed(command))
    load_s = statistics.median(s for s, _ in figures["loader"])
    for label, key in (("import, empty table", "first"), ("import again (all there)", "again"),
                       ("own bulk loader", "loader")):
        times = [s for s, _ in figures[key]]
        seconds = statistics.median(times)
        mib = max(m for _, m in figures[key])
        print("%-11s %-8s %-26s %7.2f [%.2f-%.2f] %9d %5.2fx %9.1f"
              % (target.name, size, label, seconds, min(times), max(times),
                 args.records / seconds if seconds else 0, seconds / load_s if load_s else 0, mib))
    sys.stdout.flush()

if __name__ == "__main__":
    main()
