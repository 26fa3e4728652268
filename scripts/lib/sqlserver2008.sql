-- Makes the current database of the test server refuse "column - number" where SQL Server
-- 2008 and later refuse it (message 206), so that the run meets today's SQL Server:
--   date         plays  date (and datetime2): "- number" refused
--   timestamptz  plays  datetimeoffset:       "- number" refused
--   timestamp    plays  datetime:             "- number" subtracts days (the server set-up's operator)
--   time         plays  time:                 refused already by the comparison with '2010/01/01'
-- The refusal comes while the statement is planned, as SQL Server's comes while it is
-- compiled: the SQL functions are inlined and the immutable call without arguments is
-- evaluated then, so even an UPDATE that matches no row is refused.
CREATE FUNCTION public.operand_type_clash(type text) RETURNS integer
  LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RAISE EXCEPTION 'Operand type clash: % is incompatible with int', type USING ERRCODE = '42883';
END $$;
CREATE FUNCTION public.date_minus_number_refused(date, integer) RETURNS date
  LANGUAGE sql IMMUTABLE AS 'SELECT $1 + public.operand_type_clash(''date'')';
CREATE FUNCTION public.datetimeoffset_minus_number_refused(timestamptz, integer) RETURNS timestamptz
  LANGUAGE sql STABLE AS 'SELECT $1 + public.operand_type_clash(''datetimeoffset'') * interval ''1 day''';
DROP OPERATOR public.- (timestamptz, integer);
CREATE OPERATOR public.- (LEFTARG = date, RIGHTARG = integer, FUNCTION = public.date_minus_number_refused);
CREATE OPERATOR public.- (LEFTARG = timestamptz, RIGHTARG = integer,
                          FUNCTION = public.datetimeoffset_minus_number_refused);
-- Named before pg_catalog, public's operators win over the built-in date - integer.
DO $$ BEGIN
  EXECUTE format('ALTER DATABASE %I SET search_path = public, pg_catalog', current_database());
END $$;
