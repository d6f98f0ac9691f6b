"""The time course in cellplot's panels, drawn with matplotlib."""

from __future__ import annotations


def plot_course(course, title: str, outcome: str, fig=None):
    """Internal Na, K and Cl in one panel with a legend, Li in its own, the
    membrane potential (mV) and the volume per anion (V/A)*1000, against t,
    with cellplot's units: concentrations in mmol/l, t in model time."""
    import matplotlib.pyplot as plt

    if fig is None:
        fig = plt.figure(figsize=(10, 7))
    axes = fig.subplots(2, 2, sharex=True)
    t = course.index
    ions, li = axes[0]
    u, va = axes[1]
    for column, label in (("sodium", "Na"), ("potassium", "K"), ("chloride", "Cl")):
        ions.plot(t, course[column], marker=".", label=label)
    ions.set_ylabel("concentration (mmol/l)")
    ions.legend()
    ions.set_title("Internal Na, K, Cl")
    li.plot(t, course["lithium"], marker=".")
    li.set_ylabel("Li (mmol/l)")
    li.set_title("Internal Li")
    u.plot(t, course["potential_mv"], marker=".")
    u.set_ylabel("U (mV)")
    u.set_title("Membrane potential")
    va.plot(t, course["volume_per_anion_x1000"], marker=".")
    va.set_ylabel("(V/A)·1000")
    va.set_title("Volume per anion")
    for ax in axes[1]:
        ax.set_xlabel("t (model time)")
    fig.suptitle(f"Time course — {title} ({outcome})" if title else f"Time course ({outcome})")
    return fig
