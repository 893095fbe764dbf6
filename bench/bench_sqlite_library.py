#!/usr/bin/env python3
"""An SQLite file's batches through the SQLite library against sqlite3 .import.

Times bench_sqlite_library_driver (bench/sqlite_library_driver.cpp: the
import's reader and batches, each batch written by
RegisterTogetherThroughLibrary, or with `odbc` by the ODBC batch form) and
`sqlite3 .import` of the same rows, each into an empty DOCUMENTS_MNG (first)
and into the table it has just filled (again: every record registered
already; for .import every row refused by the unique index). The runs take
turns, round after round, and the figures are medians with their range:
wall seconds, and CPU seconds (user + system), which a machine shared with
other work disturbs less. Ratios are to .import into an empty table.

Usage: bench_sqlite_library.py DRIVER SCHEMA_DIR [--records N] [--rounds N] [--batch N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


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


def timed(argv, accept=(0,)):
    """Wall and CPU seconds of one command, by GNU time."""
    handle, figures = tempfile.mkstemp(prefix="time-")
    os.close(handle)
    result = subprocess.run(["/usr/bin/time", "-f", "%e %U %S", "-o", figures] + argv,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(figures) as f:
        wall, user, system = f.read().split()[-3:]
    os.unlink(figures)
    if result.returncode not in accept:
        sys.exit("%s failed (%d): %s" % (argv[0], result.returncode, result.stderr.decode()[-2000:]))
    return float(wall), float(user) + float(system)


def fresh_database(path, schema):
    if os.path.exists(path):
        os.unlink(path)
    with open(schema) as script:
        subprocess.run(["sqlite3", path], stdin=script, check=True)


def row_count(path):
    out = subprocess.run(["sqlite3", path, "SELECT COUNT(*) FROM DOCUMENTS_MNG"], stdout=subprocess.PIPE, check=True)
    return int(out.stdout.decode().strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("schema_dir")
    parser.add_argument("--records", type=int, default=300000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--batch", type=int, default=5000)
    parser.add_argument("--odbc", action="store_true", help="time the ODBC batch form too")
    args = parser.parse_args()
    if not shutil.which("sqlite3"):
        sys.exit("sqlite3 is missing (apt-get install sqlite3)")
    workdir = tempfile.mkdtemp(prefix="vardocket-sqlite-library-bench-")
    schema = os.path.join(args.schema_dir, "sqlite.sql")
    import_path, loader_path = write_files(workdir, args.records)
    ways = ["library"] + (["odbc"] if args.odbc else [])
    figures = {}
    for _ in range(args.rounds):
        database = os.path.join(workdir, "loader.db")
        fresh_database(database, schema)
        load = ["sqlite3", database, ".mode csv", ".import %s DOCUMENTS_MNG" % loader_path]
        figures.setdefault(("sqlite3 .import", "first"), []).append(timed(load))
        assert row_count(database) == args.records, ".import did not load every row"
        # Every row refused: the shell reports each and ends with a failure status.
        figures.setdefault(("sqlite3 .import", "again"), []).append(timed(load, accept=range(256)))
        for way in ways:
            database = os.path.join(workdir, way + ".db")
            fresh_database(database, schema)
            command = [args.driver, way, "Driver=SQLite3;Database=" + database, import_path, str(args.batch)]
            figures.setdefault((way, "first"), []).append(timed(command))
            assert row_count(database) == args.records, "the driver did not register every row"
            figures.setdefault((way, "again"), []).append(timed(command))
            assert row_count(database) == args.records
    base_wall = statistics.median(w for w, _ in figures[("sqlite3 .import", "first")])
    base_cpu = statistics.median(c for _, c in figures[("sqlite3 .import", "first")])
    print("%d records, batch %d, median of %d interleaved rounds; ratios to sqlite3 .import into an empty table"
          % (args.records, args.batch, args.rounds))
    print("%-16s %-6s %22s %7s %22s %7s" % ("way", "run", "wall s [range]", "ratio", "CPU s [range]", "ratio"))
    for (way, run), times in figures.items():
        walls = [w for w, _ in times]
        cpus = [c for _, c in times]
        print("%-16s %-6s %8.2f [%5.2f-%5.2f] %6.2fx %8.2f [%5.2f-%5.2f] %6.2fx"
              % (way, run, statistics.median(walls), min(walls), max(walls), statistics.median(walls) / base_wall,
                 statistics.median(cpus), min(cpus), max(cpus), statistics.median(cpus) / base_cpu))
    shutil.rmtree(workdir)


if __name__ == "__main__":
    main()
