-- DOCUMENTS_MNG for PostgreSQL: one row per attached file registered
-- against a business document. Text lengths as for the other databases (see
-- mariadb.sql for the reasons); 512 characters of UTF-8 stay well within the
-- size that a B-tree index entry may have.
--
-- Unquoted names fold to lower case here; the tool's statements name them
-- unquoted too, so both meet.
-- LAST_UPD_DATE has whole seconds and no time zone, like Oracle's DATE; the
-- tool's SYSDATE becomes LOCALTIMESTAMP(0) here.
-- Texts compare byte for byte: a database's default collation is always
-- deterministic, so two texts are equal only when their bytes are, whatever
-- their case, accents or trailing blanks.

CREATE TABLE DOCUMENTS_MNG (
  FIRM_CODE      INTEGER,
  PRMY_TRNS_CLSS INTEGER,
  ENT_CODE_VAL   VARCHAR(100),
  FILE_NAME      VARCHAR(512),
  USER_NAME      VARCHAR(256),
  LAST_UPD_DATE  TIMESTAMP(0) WITHOUT TIME ZONE,
  RMRK           VARCHAR(1000)
);

-- The duplicate check is a look-up in this index, and two callers racing on
-- one file name cannot both insert it.
CREATE UNIQUE INDEX DOCUMENTS_MNG_FILE_NAME ON DOCUMENTS_MNG (FILE_NAME);
