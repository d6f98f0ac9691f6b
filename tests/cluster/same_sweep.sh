# same_sweep A.db B.db: true when every table of the two sweep databases
# holds the same rows, bit for bit (EXCEPT compares the stored values, not
# their text), apart from the runs table with its times and command lines.
# Sourced by bash scripts; needs the sqlite3 shell.
same_sweep() {
  local a=$1 b=$2 table differing
  for table in sweep varied points records fluxes; do
    differing=$(sqlite3 "$a" "ATTACH '$b' AS other;
      SELECT (SELECT count(*) FROM main.$table) - (SELECT count(*) FROM other.$table)
           + (SELECT count(*) FROM (SELECT * FROM main.$table EXCEPT SELECT * FROM other.$table))
           + (SELECT count(*) FROM (SELECT * FROM other.$table EXCEPT SELECT * FROM main.$table));") || return 1
    [ "$differing" = 0 ] || { echo "table $table differs between $a and $b"; return 1; }
  done
}
