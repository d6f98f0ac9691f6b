"""Protocols: the medium or transport constants changed at chosen times.

A Protocol is read from a protocol file (cellrun's), from its text, or built
from Python values; in every case the C++ reader's rules judge it (the
builder hands each statement to the same code as a file's line), so a
mistake raises ValueError with the words cellrun gives.
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from typing import Any, Optional, Union

import pandas as pd

from . import _core

Time = Union[int, float]
# A change: (time, name, value) for NAME = VALUE, (time, name, "*=", factor)
# for NAME *= FACTOR (or "=" in its place).
ChangeItem = Union[tuple[Time, str, float], tuple[Time, str, str, float]]

# The word and the number of an item in the messages of a built protocol:
# "item 2" is the second call of at, scale or end, or the second change of
# a list.
_PLACE_WORD = "item"


class Protocol:
    """A protocol of solution changes and drug blocks, as cellrun runs it.

        cb.Protocol.read("efflux.txt")             # a protocol file
        cb.Protocol.from_text("at 100 beta *= 0.1\\nend at 300\\n")
        (cb.Protocol(record_every=5)               # built in Python
           .at(0, l0=10, na0=130)
           .at(300, l0=0, na0=140, record_every=0.5)
           .end(600))
        cb.Protocol().scale(100, beta=0.1).end("steady")   # beta *= 0.1 from t = 100
        cb.Protocol.from_changes([(300, "l0", 0.0), (300, "na0", 140.0)], until=600)

    Every step returns a new Protocol (the one it is called on is left as
    it was, so a notebook cell run twice adds nothing twice). Times are
    model times on the grid of the Euler steps (multiples of 0.1); a
    mistake raises ValueError at once, with the reader's words; "item N"
    in a message is the N-th call of at, scale or end (or the N-th change
    of a list). run it with cb.simulate(p, protocol=...).
    """

    __slots__ = ("_builder", "_protocol", "_name", "_items")

    def __init__(self, record_every: Optional[Time] = None):
        """A protocol with no change yet; record_every: the record spacing
        from the start (default: hp steps of the parameters it runs on)."""
        self._builder: Optional[_core.ProtocolBuilder] = _core.ProtocolBuilder(_PLACE_WORD)
        self._protocol: Optional[_core.Protocol] = None
        self._name = "protocol"
        self._items = 0
        if record_every is not None:
            self._builder.at(0, 0)
            self._builder.record_every(record_every)

    # ------------------------------------------------------------ reading

    @classmethod
    def _of(cls, protocol: _core.Protocol, name: str) -> Protocol:
        made = cls.__new__(cls)
        made._builder = None
        made._protocol = protocol
        made._name = name
        made._items = 0
        return made

    @classmethod
    def read(cls, path: Union[str, os.PathLike]) -> Protocol:
        """Reads a protocol file (cellrun's format, docs/cellrun.md). OSError
        when it cannot be read; ValueError naming the file, the line and the
        token of a mistake ("efflux.txt line 4: unknown parameter 'na' (did
        you mean na0?)")."""
        return cls._of(_core.Protocol.read(path), os.fspath(path))

    @classmethod
    def from_text(cls, text: Union[str, bytes], name: str = "protocol") -> Protocol:
        """Reads a protocol from its text; `name` names it in the messages."""
        if isinstance(text, str):
            text = text.encode()
        return cls._of(_core.Protocol.parse(text, name), name)

    @classmethod
    def from_changes(
        cls,
        changes: Iterable[ChangeItem],
        *,
        until: Union[Time, str],
        record_every: Optional[Time] = None,
    ) -> Protocol:
        """A protocol of a list of changes, in time order:

            [(300, "l0", 0.0), (300, "na0", 140.0), (400, "beta", "*=", 0.5)]

        until: the end, a time after the last change or "steady";
        record_every: the spacing from the start (default: hp steps).
        ValueError names the item (from 1) and what is wrong with it."""
        made = cls(record_every)
        builder = made._builder
        for number, item in enumerate(changes, start=1):
            try:
                time, name, op, value = _change_of(item)
                builder.at(time, number)
                builder.change(name, op, value)
            except ValueError as error:
                raise ValueError(f"protocol item {number} {tuple(item)!r}: {error}") from None
        try:
            _end(builder, until, 0)
        except ValueError as error:
            raise ValueError(f"protocol until={until!r}: {error}") from None
        return made

    # ------------------------------------------------------------ building

    def _step(self, build) -> Protocol:
        if self._builder is None:
            raise ValueError(f"{self._name} was read from a text: it cannot be extended (write it in the text)")
        made = Protocol.__new__(Protocol)
        made._builder = self._builder.copy()
        made._protocol = None
        made._name = self._name
        made._items = self._items + 1
        build(made._builder, made._items)
        return made

    def at(self, time: Time, *, record_every: Optional[Time] = None, **values: float) -> Protocol:
        """From `time` on: each NAME=VALUE given (the medium na0 k0 cl0 l0
        B0, the transport constants alpha beta gamma pna pk pl pcl inc ikc
        ilc inkcc ilkcc kp), in the order given, and records every
        `record_every` from there. The changes at 0 are the start."""

        if not values and record_every is None:
            raise ValueError(f"at({time!r}): nothing happens: give NAME=VALUE or record_every=")

        def build(builder, item):
            builder.at(time, item)
            for name, value in values.items():
                builder.change(name, "=", value)
            if record_every is not None:
                builder.record_every(record_every)

        return self._step(build)

    def scale(self, time: Time, **factors: float) -> Protocol:
        """From `time` on, each NAME times its FACTOR (NAME *= FACTOR): a 90%
        block of the pump is scale(100, beta=0.1)."""

        if not factors:
            raise ValueError(f"scale({time!r}): nothing happens: give NAME=FACTOR")

        def build(builder, item):
            builder.at(time, item)
            for name, factor in factors.items():
                builder.change(name, "*=", factor)

        return self._step(build)

    def end(self, until: Union[Time, str]) -> Protocol:
        """The end: a time after the last change, or "steady" (the first
        record after the last change that passes the closing report's steady
        test, at most after 1E8 steps)."""
        return self._step(lambda builder, item: _end(builder, until, item))

    # ------------------------------------------------------------ looking

    def _finished(self) -> _core.Protocol:
        if self._protocol is None:
            self._protocol = self._builder.finish()
        return self._protocol

    @property
    def name(self) -> str:
        """The file name for a protocol read from a file, else "protocol"."""
        return self._name

    def to_text(self) -> str:
        """The protocol as text: a file's own text, or the statements built,
        one time a line, in a form that reads back as the same protocol
        (ValueError while a built protocol has no end)."""
        return self._finished().text

    @property
    def events(self) -> pd.DataFrame:
        """One row a change or spacing: time, parameter, op ("=" or "*="),
        value, record_every (NaN where not set), in the order they apply."""
        rows = []
        for step, changes, every, _line in self._finished().events():
            time = step * _core.STEP_LENGTH
            spacing = None if every is None else every * _core.STEP_LENGTH
            for name, op, value in changes:
                rows.append((time, name, op, value, None))
            if spacing is not None:
                rows.append((time, None, None, None, spacing))
        return pd.DataFrame(rows, columns=["time", "parameter", "op", "value", "record_every"])

    @property
    def end_time(self) -> Optional[float]:
        """The end's time, or None for a protocol that ends when steady."""
        p = self._finished()
        return None if p.until_steady else p.end_step * _core.STEP_LENGTH

    def __repr__(self) -> str:
        try:
            text = self._finished().text
        except ValueError:
            return f"<Protocol without an end, {self._items} items>"
        return f"Protocol.from_text({text!r})"


def _change_of(item: Any) -> tuple[Time, str, str, float]:
    """(time, name, op, value) of a list item; ValueError for another shape."""
    if not isinstance(item, (tuple, list)) or len(item) not in (3, 4):
        raise ValueError("a change is (time, name, value) or (time, name, '*=', factor)")
    if len(item) == 3:
        time, name, value = item
        return time, name, "=", value
    time, name, op, value = item
    return time, name, op, value


def _end(builder: _core.ProtocolBuilder, until: Union[Time, str], item: int) -> None:
    if isinstance(until, str):
        if until != "steady":
            raise ValueError(f'until={until!r}: give a time or "steady"')
        builder.end_when_steady(item)
    else:
        builder.end_at(until, item)


def as_protocol(
    protocol: Union[Protocol, str, os.PathLike, Iterable[ChangeItem]],
    record_every: Optional[Time],
    until: Union[Time, str, None],
) -> tuple[_core.Protocol, str]:
    """The protocol of simulate(protocol=...) and the name of its messages:
    a Protocol, a protocol file's path, or a list of changes (which takes
    its end from until= and its spacing from record_every=)."""
    if isinstance(protocol, (str, os.PathLike)):
        protocol = Protocol.read(protocol)
    elif not isinstance(protocol, Protocol):
        if until is None:
            raise ValueError('protocol= a list of changes needs until= as well (a time, or "steady")')
        return Protocol.from_changes(protocol, until=until, record_every=record_every)._finished(), "protocol"
    if record_every is not None or until is not None:
        raise ValueError("a protocol sets its own records and end: record_every= and until= go with a list of changes")
    return protocol._finished(), protocol.name
