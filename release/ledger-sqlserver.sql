-- The ledger of issued identities that stations share, on SQL Server. Run once, as the owner
-- of the database the stations use:   sqlcmd -S DBHOST\SQLEXPRESS -d production -i ledger-sqlserver.sql
-- It makes the table, its key and index, and two database roles: korvel_station, whose members
-- may read, insert and update rows (and nothing else), and korvel_reader, whose members may only
-- read them (the production overview). Then give each account its role, for instance:
--   CREATE USER [FACTORY\station1] FOR LOGIN [FACTORY\station1];
--   ALTER ROLE korvel_station ADD MEMBER [FACTORY\station1];
--   CREATE USER [FACTORY\quality] FOR LOGIN [FACTORY\quality];
--   ALTER ROLE korvel_reader ADD MEMBER [FACTORY\quality];

CREATE TABLE issued_identities (
  kind NVARCHAR(64) NOT NULL,               -- the page's identity kind
  identity_hex VARCHAR(32) NOT NULL,        -- the identity, as in the production record
  state VARCHAR(24) NOT NULL,               -- reserved, counted or written-not-verified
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

CREATE ROLE korvel_station;
GRANT SELECT, INSERT, UPDATE ON issued_identities TO korvel_station;

CREATE ROLE korvel_reader;
GRANT SELECT ON issued_identities TO korvel_reader;
