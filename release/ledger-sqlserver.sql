-- The ledger of issued identities that stations share, on SQL Server. Run once, as the owner
-- of the database the stations use:   sqlcmd -S DBHOST\SQLEXPRESS -d production -i ledger-sqlserver.sql
-- It makes the table of identities, its key and index, the table of their events beside it, and
-- two database roles: korvel_station, whose members may read, insert and update identities and
-- read and add events (and nothing else), and korvel_reader, whose members may only read both
-- (the production overview). Then give each account its role, for instance:
--   CREATE USER [FACTORY\station1] FOR LOGIN [FACTORY\station1];
--   ALTER ROLE korvel_station ADD MEMBER [FACTORY\station1];
--   CREATE USER [FACTORY\quality] FOR LOGIN [FACTORY\quality];
--   ALTER ROLE korvel_reader ADD MEMBER [FACTORY\quality];

CREATE TABLE issued_identities (
  kind NVARCHAR(64) NOT NULL,               -- the page's identity kind
  identity_hex VARCHAR(32) NOT NULL,        -- the identity, as in the production record
  state VARCHAR(24) NOT NULL,               -- reserved, counted, written-not-verified, released or verified-not-locked
  station_utc DATETIME2(3) NOT NULL,        -- the station's clock, UTC
  server_time DATETIME2(3) DEFAULT CURRENT_TIMESTAMP NOT NULL,  -- the server's clock
  station NVARCHAR(64) NOT NULL,            -- the computer's name
  port NVARCHAR(32) NOT NULL,               -- the reader's port
  page NVARCHAR(64) NOT NULL,
  chip NVARCHAR(32) NOT NULL,
  chip_serial VARCHAR(32) NOT NULL,         -- empty when the chip has none
  run_number BIGINT NOT NULL,
  tag_counter BIGINT,
  list_line BIGINT,
  list_file NVARCHAR(260) NOT NULL,
  -- The key that keeps two stations from issuing one identity: a station refuses a table without it.
  PRIMARY KEY (kind, identity_hex)
);

CREATE INDEX issued_identities_chip ON issued_identities (chip_serial);

-- Every event of every identity, as it came, never changed: a station adds one in the same
-- transaction as the identity's row changes. Where an identity was written but not verified,
-- or verified but not locked, the tag set aside with it is named here even once the identity
-- was counted on another tag.
CREATE TABLE issued_identity_events (
  kind NVARCHAR(64) NOT NULL,
  identity_hex VARCHAR(32) NOT NULL,
  event VARCHAR(24) NOT NULL,               -- an identity's state, as above, or override
  station_utc DATETIME2(3) NOT NULL,
  server_time DATETIME2(3) DEFAULT CURRENT_TIMESTAMP NOT NULL,
  station NVARCHAR(64) NOT NULL,
  port NVARCHAR(32) NOT NULL,
  page NVARCHAR(64) NOT NULL,
  chip NVARCHAR(32) NOT NULL,
  chip_serial VARCHAR(32) NOT NULL,
  run_number BIGINT NOT NULL,
  tag_counter BIGINT,
  list_line BIGINT,
  list_file NVARCHAR(260) NOT NULL,
  note NVARCHAR(1000) NOT NULL              -- an override's warning, why a tag was not locked
);

CREATE INDEX issued_identity_events_identity ON issued_identity_events (kind, identity_hex);

CREATE ROLE korvel_station;
GRANT SELECT, INSERT, UPDATE ON issued_identities TO korvel_station;
GRANT SELECT, INSERT ON issued_identity_events TO korvel_station;

CREATE ROLE korvel_reader;
GRANT SELECT ON issued_identities TO korvel_reader;
GRANT SELECT ON issued_identity_events TO korvel_reader;
