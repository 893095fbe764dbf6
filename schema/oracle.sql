-- DOCUMENTS_MNG for Oracle: one row per attached file registered against a
-- business document. Text lengths as for the other databases (see
-- mariadb.sql for the reasons), counted in characters; 1000 characters of
-- AL32UTF8 fit the standard 4000-byte VARCHAR2.
--
-- Oracle stores an empty text as NULL, so a registration without a user
-- name or remark leaves those columns NULL; FILE_NAME NULLs do not collide in
-- the unique index.
-- SYSDATE is Oracle's own: the tool's INSERT runs here unchanged.
-- Texts compare byte for byte (VARCHAR2 without padding, NLS_COMP=BINARY, the
-- default): case, accents and trailing blanks all count. A session or
-- database set to NLS_COMP=LINGUISTIC compares by its NLS_SORT instead.

CREATE TABLE DOCUMENTS_MNG (
  FIRM_CODE      NUMBER(10),
  PRMY_TRNS_CLSS NUMBER(10),
  ENT_CODE_VAL   VARCHAR2(100 CHAR),
  FILE_NAME      VARCHAR2(512 CHAR),
  USER_NAME      VARCHAR2(256 CHAR),
  LAST_UPD_DATE  DATE,
  RMRK           VARCHAR2(1000 CHAR)
);

-- The duplicate check is a look-up in this index, and two callers racing on
-- one file name cannot both insert it.
CREATE UNIQUE INDEX DOCUMENTS_MNG_FILE_NAME ON DOCUMENTS_MNG (FILE_NAME);
