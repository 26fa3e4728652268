-- One sample company database: dates inside and outside 2010..2110, the boundaries,
-- NULLs, a view, a text column holding a date, and names that need quoting. The database
-- plays today's SQL Server (scripts/lib/sqlserver2008.sql): date plays date and timestamptz
-- datetimeoffset, whose "- 36525" the server refuses; timestamp plays datetime, which takes it.
CREATE TABLE racuni (
  id        integer PRIMARY KEY,
  opis      varchar(40),
  datum     date,
  izdano    timestamp,
  zig       timestamptz,
  besedilo  varchar(20)
);
INSERT INTO racuni VALUES
  (1, 'pred mejo',      '1999-05-01', '2009-12-31 23:59:59', '2009-12-31 23:59:59+01', '2050-01-01'),
  (2, 'spodnja meja',   '2010-01-01', '2010-01-01 00:00:00', '2010-01-01 00:00:00+00', '2050-01-01'),
  (3, 'tik nad mejo',   '2010-01-02', '2010-01-01 12:00:00', '2010-01-01 12:00:00+00', '2050-01-01'),
  (4, 'sredina',        '2050-06-15', '2050-06-15 08:30:00', '2050-06-15 08:30:00+02', '2050-06-15'),
  (5, 'prestopno leto', '2100-03-01', '2100-03-01 00:00:00', '2100-03-01 00:00:00+00', '2100-03-01'),
  (6, 'zadnji dan',     '2109-12-31', '2109-12-31 00:00:00', '2109-12-31 23:00:00+00', '2109-12-31'),
  (7, 'zgornja meja',   '2110-01-01', '2110-01-01 00:00:00', '2110-01-01 00:00:00+00', '2110-01-01'),
  (8, 'brez datuma',    NULL,         NULL,                  NULL,                     NULL);

CREATE TABLE "postavke računa" (
  id     integer PRIMARY KEY,
  rok    date
);
INSERT INTO "postavke računa" VALUES (1, '2075-02-03'), (2, '1980-02-03');

CREATE TABLE "x;y" (id integer, kdaj timestamp);
INSERT INTO "x;y" VALUES (1, '2030-07-07 07:07:07');

CREATE TABLE brez_datumov (id integer, ime varchar(10));
INSERT INTO brez_datumov VALUES (1, 'a');

CREATE VIEW pogled AS SELECT id, datum FROM racuni;
