"""Reading a sweep database made by cellsweep (DIR/sweep.db)."""

from __future__ import annotations

import os
import pathlib
import sqlite3
import urllib.parse
from dataclasses import dataclass
from typing import Union

import pandas as pd

from . import _core


@dataclass
class Sweep:
    """The tables of a sweep database as DataFrames.

    points        one row per point (index point): the 24 parameters, then
                  outcome, fault_code, records, time, potential_mv, sodium,
                  ..., anion_charge, low_sodium_time, osor
    time_courses  one row per record (index point, record): time,
                  potential_mv, ..., rate_chloride, the records view
    fluxes        one row per point: the closing report's cells that are not
                  0 by construction (net_sodium_channel, ...)
    steady_states one row per point of a sweep that finds steady states
                  (cellsweep --steady): steady_outcome, steady_failure,
                  steady_potential_mv, ..., steady_anion_charge,
                  steady_stable, steady_slowest_relaxation_time,
                  steady_euler_step_stable; empty otherwise
    varied        the varied parameters and their specification
    info          the sweep table (program version, design, base file, ...)
    runs          the runs that filled it (command line, start, end)
    path          the database file
    """

    points: pd.DataFrame
    time_courses: pd.DataFrame
    fluxes: pd.DataFrame
    steady_states: pd.DataFrame
    varied: pd.DataFrame
    info: pd.DataFrame
    runs: pd.DataFrame
    path: pathlib.Path

    def course(self, point: int) -> pd.DataFrame:
        """The time course of one point, time as index (as Result.course)."""
        rows = self.time_courses.xs(point, level="point") if point in self.time_courses.index.levels[0] else None
        if rows is None:
            rows = self.time_courses.iloc[:0].droplevel("point")
        return rows.set_index("time")


def read_sweep(directory: Union[str, os.PathLike]) -> Sweep:
    """Reads the sweep database DIRECTORY/sweep.db (or the database file
    itself) made by cellsweep. The file is opened read-only; a database of
    another layout version raises ValueError."""
    path = pathlib.Path(directory)
    if path.is_dir():
        path = path / "sweep.db"
    if not path.is_file():
        raise FileNotFoundError(f"{path}: no sweep database (cellsweep -o DIR writes DIR/sweep.db)")
    uri = "file:" + urllib.parse.quote(str(path.resolve())) + "?mode=ro"
    connection = sqlite3.connect(uri, uri=True)
    try:
        try:
            version = connection.execute("PRAGMA user_version").fetchone()[0]
        except sqlite3.DatabaseError as error:
            raise ValueError(f"{path}: not a sweep database ({error})") from None
        if version != _core.SWEEP_SCHEMA_VERSION:
            raise ValueError(
                f"{path}: a sweep database of layout {version}, this package reads layout {_core.SWEEP_SCHEMA_VERSION}"
            )

        def table(sql: str, index) -> pd.DataFrame:
            return pd.read_sql(sql, connection, index_col=index)

        return Sweep(
            points=table("SELECT * FROM points ORDER BY point", "point"),
            time_courses=table("SELECT * FROM records ORDER BY point, record", ["point", "record"]),
            fluxes=table("SELECT * FROM fluxes ORDER BY point", "point"),
            steady_states=table("SELECT * FROM steady_states ORDER BY point", "point"),
            varied=table("SELECT * FROM varied ORDER BY position", "position"),
            info=table("SELECT * FROM sweep", None),
            runs=table("SELECT * FROM runs ORDER BY run", "run"),
            path=path,
        )
    finally:
        connection.close()
