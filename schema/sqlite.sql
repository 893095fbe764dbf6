-- DOCUMENTS_MNG for SQLite: one row per attached file registered against a
-- business document. Safe to run on every start: it creates only what is
-- missing, for example:  sqlite3 /var/lib/vardocket/docs.db < sqlite.sql
--
-- Text lengths are the same as for the other databases (see mariadb.sql for
-- the reasons); SQLite itself does not enforce them.
-- LAST_UPD_DATE holds the local date and time as text, 'YYYY-MM-DD HH:MM:SS',
-- which is what the tool's SYSDATE becomes on SQLite.
-- Texts compare byte for byte (SQLite's BINARY collation): case, accents and
-- trailing blanks all count.

CREATE TABLE IF NOT EXISTS DOCUMENTS_MNG (
  FIRM_CODE      INTEGER,
  PRMY_TRNS_CLSS INTEGER,
  ENT_CODE_VAL   VARCHAR(100),
  FILE_NAME      VARCHAR(512),
  USER_NAME      VARCHAR(256),
  LAST_UPD_DATE  DATETIME,
  RMRK           VARCHAR(1000)
);

-- The duplicate check is a look-up in this index, and two callers racing on
-- one file name cannot both insert it.
CREATE UNIQUE INDEX IF NOT EXISTS DOCUMENTS_MNG_FILE_NAME ON DOCUMENTS_MNG (FILE_NAME);
