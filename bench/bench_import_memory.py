#!/usr/bin/env python3
"""Peak memory of vardocket-import on large records.

For each database reachable (SQLite always; MariaDB and PostgreSQL from
VARDOCKET_TEST_MARIADB and VARDOCKET_TEST_POSTGRESQL), each job count and
each shape of input, prints the peak resident memory (GNU time) of one import
into an empty DOCUMENTS_MNG, with and without --report. The shapes put the
bytes where they cost most: a long Description (stored on SQLite, refused by
the servers' RMRK of 1000 characters with a failure message that quotes the
statement), a long FileName (refused by every server, looked up first), a
long DocNumber of a type that keeps it as text (the entity code), and records
of many short fields for comparison.

Usage: bench_import_memory.py IMPORT_BINARY SCHEMA_DIR [--records N] [--bytes N] [--jobs 1,8]
                              [--shapes description,filename,docnumber | --shapes short]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_import import install_import  # noqa: E402
from bench_registration import make_targets  # noqa: E402


def write_shape(path, shape, records, size):
    with open(path, "w") as out:
        for i in range(records):
            big = ("%d-" % i) + "r" * (size - len("%d-" % i))
            if shape == "description":
                out.write("1,323,%d,big-%d.pdf,anna,%s,1\n" % (i, i, big))
            elif shape == "filename":
                out.write("1,323,%d,%s.pdf,anna,copy,1\n" % (i, big))
            elif shape == "docnumber":
                out.write("1,17,%s,big-%d.pdf,anna,copy,1\n" % (big, i))
            else:
                out.write("1,323,%d,short-%d.pdf,anna,copy,1\n" % (i, i))


def peak_mib(argv):
    handle, figures = tempfile.mkstemp(prefix="time-")
    os.close(handle)
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figures] + argv,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(figures) as f:
        kib = f.read().split()[-1]
    os.unlink(figures)
    return int(kib) / 1024.0, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("schema_dir")
    parser.add_argument("--records", type=int, default=300)
    parser.add_argument("--bytes", type=int, default=1000000)
    parser.add_argument("--jobs", default="1,8")
    parser.add_argument("--shapes", default="description,filename,docnumber")
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="vardocket-import-memory-")
    shapes = args.shapes.split(",")
    files = {}
    for shape in shapes:
        files[shape] = os.path.join(workdir, shape + ".csv")
        write_shape(files[shape], shape, args.records, args.bytes)
    if shapes == ["short"]:
        print("%d short records; peak resident MiB (GNU time), exit status in brackets" % args.records)
    else:
        print("%d records of %d bytes in one field; peak resident MiB (GNU time), exit status in brackets"
              % (args.records, args.bytes))
    print("%-11s %-12s %5s %16s %16s" % ("database", "long field", "jobs", "no report", "--report"))
    for target in make_targets(args.schema_dir, workdir):
        folder, binary = install_import(args.binary, workdir, target)
        for shape in shapes:
            for jobs in args.jobs.split(","):
                cells = []
                for report in (False, True):
                    target.reset_table()
                    command = [binary, "--no-progress", "--jobs", jobs]
                    if report:
                        command += ["--report", os.path.join(folder, "report.csv")]
                    mib, status = peak_mib(command + [files[shape]])
                    cells.append("%.1f [%d]" % (mib, status))
                print("%-11s %-12s %5s %16s %16s" % (target.name, shape, jobs, cells[0], cells[1]))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
