-- DOCUMENTS_MNG for MariaDB (and MySQL): one row per attached file
-- registered against a business document.
--
-- Text lengths, in characters:
--   FILE_NAME     512: any single file name (file systems allow 255) and a
--                 full Windows path within the classic 260-character limit,
--                 with room to spare. The unique index covers the whole
--                 column: InnoDB keys may be 3072 bytes, and 512 characters
--                 of utf8mb4 take at most 2048.
--   ENT_CODE_VAL  100: 13 characters normally; for other document types the
--                 document number as the caller gave it.
--   USER_NAME     256: room for domain\user and user@domain forms.
--   RMRK          1000: a free remark; 1000 characters fit Oracle's
--                 4000-byte VARCHAR2 in the worst case of UTF-8.
-- No column is NOT NULL: the tool always writes all of them, and other
-- writers may not.
--
-- utf8mb4 stores any character. Texts compare byte for byte, as SQLite,
-- PostgreSQL and Oracle compare them: utf8mb4_nopad_bin neither folds case
-- or accents nor ignores trailing blanks (utf8mb4_bin would still pad), so
-- Muller.pdf, Müller.pdf, MULLER.PDF and "Muller.pdf " are four files to the
-- duplicate check, the unique index and the rollback's DELETE alike.

CREATE TABLE DOCUMENTS_MNG (
  FIRM_CODE      INT,
  PRMY_TRNS_CLSS INT,
  ENT_CODE_VAL   VARCHAR(100),
  FILE_NAME      VARCHAR(512),
  USER_NAME      VARCHAR(256),
  LAST_UPD_DATE  DATETIME,
  RMRK           VARCHAR(1000)
) ENGINE = InnoDB DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- The duplicate check is a look-up in this index, and two callers racing on
-- one file name cannot both insert it.
CREATE UNIQUE INDEX DOCUMENTS_MNG_FILE_NAME ON DOCUMENTS_MNG (FILE_NAME);
