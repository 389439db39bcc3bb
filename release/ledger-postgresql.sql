-- The ledger of issued identities that stations share, on PostgreSQL. Run once, as the owner
-- of the database the stations use:   psql -d production -f ledger-postgresql.sql
-- It makes the table, its key and index, and two roles without login: korvel_station, whose
-- members may read, insert and update rows (and nothing else), and korvel_reader, whose members
-- may only read them (the production overview). Then give each account its role, for instance:
--   CREATE ROLE station1 LOGIN PASSWORD 'a password of its own' IN ROLE korvel_station;
--   CREATE ROLE overview LOGIN PASSWORD 'a password of its own' IN ROLE korvel_reader;

CREATE TABLE issued_identities (
  kind VARCHAR(64) NOT NULL,                -- the page's identity kind
  identity_hex VARCHAR(32) NOT NULL,        -- the identity, as in the production record
  state VARCHAR(24) NOT NULL,               -- reserved, counted or written-not-verified
  station_utc TIMESTAMP WITH TIME ZONE NOT NULL,  -- the station's clock
  server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL,  -- the server's clock
  station VARCHAR(64) NOT NULL,             -- the computer's name
  port VARCHAR(32) NOT NULL,                -- the reader's port
  page VARCHAR(64) NOT NULL,
  chip VARCHAR(32) NOT NULL,
  chip_serial VARCHAR(32) NOT NULL,         -- empty when the chip has none
  run_number BIGINT NOT NULL,
  tag_counter BIGINT,
  list_line BIGINT,
  list_file VARCHAR(260) NOT NULL,
  -- The key that keeps two stations from issuing one identity: a station refuses a table without it.
  PRIMARY KEY (kind, identity_hex)
);

CREATE INDEX issued_identities_chip ON issued_identities (chip_serial);

CREATE ROLE korvel_station NOLOGIN;
GRANT SELECT, INSERT, UPDATE ON issued_identities TO korvel_station;

CREATE ROLE korvel_reader NOLOGIN;
GRANT SELECT ON issued_identities TO korvel_reader;
