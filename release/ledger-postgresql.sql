-- The ledger of issued identities that stations share, on PostgreSQL. Run once, as the owner
-- of the database the stations use:   psql -d production -f ledger-postgresql.sql
-- It makes the table of identities, its key and index, the table of their events beside it, and
-- two roles without login: korvel_station, whose members may read, insert and update identities
-- and read and add events (and nothing else), and korvel_reader, whose members may only read
-- both (the production overview). Then give each account its role, for instance:
--   CREATE ROLE station1 LOGIN PASSWORD 'a password of its own' IN ROLE korvel_station;
--   CREATE ROLE overview LOGIN PASSWORD 'a password of its own' IN ROLE korvel_reader;

CREATE TABLE issued_identities (
  kind VARCHAR(64) NOT NULL,                -- the page's identity kind
  identity_hex VARCHAR(32) NOT NULL,        -- the identity, as in the production record
  state VARCHAR(24) NOT NULL,               -- reserved, counted, written-not-verified, released or verified-not-locked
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

-- Every event of every identity, as it came, never changed: a station adds one in the same
-- transaction as the identity's row changes. Where an identity was written but not verified,
-- or verified but not locked, the tag set aside with it is named here even once the identity
-- was counted on another tag.
CREATE TABLE issued_identity_events (
  kind VARCHAR(64) NOT NULL,
  identity_hex VARCHAR(32) NOT NULL,
  event VARCHAR(24) NOT NULL,               -- an identity's state, as above, or override
  station_utc TIMESTAMP WITH TIME ZONE NOT NULL,
  server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL,
  station VARCHAR(64) NOT NULL,
  port VARCHAR(32) NOT NULL,
  page VARCHAR(64) NOT NULL,
  chip VARCHAR(32) NOT NULL,
  chip_serial VARCHAR(32) NOT NULL,
  run_number BIGINT NOT NULL,
  tag_counter BIGINT,
  list_line BIGINT,
  list_file VARCHAR(260) NOT NULL,
  note VARCHAR(1000) NOT NULL               -- an override's warning, why a tag was not locked
);

CREATE INDEX issued_identity_events_identity ON issued_identity_events (kind, identity_hex);

CREATE ROLE korvel_station NOLOGIN;
GRANT SELECT, INSERT, UPDATE ON issued_identities TO korvel_station;
GRANT SELECT, INSERT ON issued_identity_events TO korvel_station;

CREATE ROLE korvel_reader NOLOGIN;
GRANT SELECT ON issued_identities, issued_identity_events TO korvel_reader;
