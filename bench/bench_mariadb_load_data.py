#!/usr/bin/env python3
"""MariaDB batches: rows bound as arrays against LOAD DATA LOCAL INFILE.

Times bench_mariadb_load_data_driver (bench/mariadb_load_data_driver.cpp,
the import's reader and batches) writing each batch either as the import
does today (`rows`: RegisterTogether, the rows bound as arrays) or by the
prototype (`load`: the batch's rows through a temporary file and LOAD DATA
LOCAL INFILE, checked by its row and warning counts), and the mariadb
client's LOAD DATA LOCAL INFILE of the same rows, each into an empty
DOCUMENTS_MNG (first) and the drivers again into the table they filled
(every record registered already). The runs take turns, round after round;
the figures are medians with their range, wall seconds and the driver's own
CPU seconds. Ratios are to the client's LOAD DATA.

Usage: bench_mariadb_load_data.py DRIVER SCHEMA_DIR [--records N] [--rounds N] [--batch N]
with VARDOCKET_TEST_MARIADB naming the server (scripts/test-servers.sh).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_sqlite_library import timed, write_files  # noqa: E402
from bench_registration import parse_odbc  # noqa: E402

COLUMNS = "FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK"


def client(settings):
    return ["mariadb", "--local-infile=1", "-h", settings["server"], "-P", settings["port"], "-u",
            settings["uid"], "-p" + settings["pwd"], settings["database"]]


def sql(argv, text):
    return subprocess.run(argv, input=text.encode(), stdout=subprocess.PIPE, check=True).stdout.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("schema_dir")
    parser.add_argument("--records", type=int, default=300000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--batch", type=int, default=5000)
    args = parser.parse_args()
    connection = os.environ.get("VARDOCKET_TEST_MARIADB")
    if not connection:
        sys.exit("VARDOCKET_TEST_MARIADB is not set (source the env.sh of scripts/test-servers.sh)")
    settings = {key.lower(): value for key, value in parse_odbc(connection).items()}
    argv = client(settings)
    with open(os.path.join(args.schema_dir, "mariadb.sql")) as schema_file:
        schema = "DROP TABLE IF EXISTS DOCUMENTS_MNG;\n" + schema_file.read()
    workdir = tempfile.mkdtemp(prefix="vardocket-mariadb-load-bench-")
    import_path, loader_path = write_files(workdir, args.records)
    load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE DOCUMENTS_MNG FIELDS TERMINATED BY ',' (%s);\n"
            % (loader_path, COLUMNS))
    figures = {}

    def count():
        return int(sql(argv, "SELECT COUNT(*) FROM DOCUMENTS_MNG;\n").split()[-1])

    for _ in range(args.rounds):
        sql(argv, schema)
        figures.setdefault(("mariadb LOAD DATA", "first"), []).append(timed(argv + ["-e", load]))
        assert count() == args.records
        for way in ("rows", "load"):
            sql(argv, schema)
            command = [args.driver, way, connection, import_path, str(args.batch)]
            figures.setdefault((way, "first"), []).append(timed(command))
            assert count() == args.records, "%s did not register every row" % way
            figures.setdefault((way, "again"), []).append(timed(command))
            assert count() == args.records
    base = statistics.median(w for w, _ in figures[("mariadb LOAD DATA", "first")])
    print("%d records, batch %d, median of %d interleaved rounds; ratios to the client's LOAD DATA LOCAL INFILE"
          % (args.records, args.batch, args.rounds))
    print("%-18s %-6s %22s %7s %22s" % ("way", "run", "wall s [range]", "ratio", "client CPU s [range]"))
    for (way, run), times in figures.items():
        walls = [w for w, _ in times]
        cpus = [c for _, c in times]
        print("%-18s %-6s %8.2f [%5.2f-%5.2f] %6.2fx %8.2f [%5.2f-%5.2f]"
              % (way, run, statistics.median(walls), min(walls), max(walls), statistics.median(walls) / base,
                 statistics.median(cpus), min(cpus), max(cpus)))
    shutil.rmtree(workdir)


if __name__ == "__main__":
    main()
