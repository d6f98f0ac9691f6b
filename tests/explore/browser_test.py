#!/usr/bin/python3
"""cellexplore's page in headless Chromium: sliders moved by keyboard and by
mouse, the final sodium shown against cellbalance's resp.txt for the same
values, the steady state drawn and shown against cellsteady's steady.csv,
resp.txt downloaded byte for byte, a pinned run drawn beside the
current one, undo and reset, a protocol step drawn, a fault told in words;
a screenshot saved.

    browser_test.py CELLEXPLORE CELLBALANCE DATAP OUTPUT_DIR [CELLSTEADY]

Every wait polls a state the page sets on its body (data-state, data-draws,
data-series, data-changes), bounded generously; nothing sleeps a fixed
time. Exits 77
(skipped) where Chromium, its driver or Selenium is missing. The latency
from a slider move to the redrawn charts is measured and printed, not
checked.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

SKIP = 77
WAIT = 60  # seconds, for anything the page does


def skip(reason):
    print("browser test skipped: " + reason)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/install-packages browser)")

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver") or (os.path.exists("/usr/bin/chromedriver") and "/usr/bin/chromedriver")
if not CHROMIUM or not DRIVER:
    skip("chromium or chromium-driver is not installed (scripts/install-packages browser)")

cellexplore, cellbalance, datap, output_dir = (os.path.abspath(a) for a in sys.argv[1:5])
cellsteady = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[5] else None
work = tempfile.mkdtemp(prefix="cellexplore-browser-")
downloads = os.path.join(work, "downloads")
os.makedirs(downloads)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


server = subprocess.Popen([cellexplore, datap], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
address = server.stdout.readline().strip()
if not re.fullmatch(r"http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{32}", address):
    print("cellexplore printed no address: " + address + server.stderr.read())
    sys.exit(1)

options = webdriver.ChromeOptions()
options.binary_location = CHROMIUM
for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1400,1250",
                 "--user-data-dir=" + os.path.join(work, "profile")]:
    options.add_argument(argument)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                          "download.prompt_for_download": False})
driver = webdriver.Chrome(service=Service(DRIVER), options=options)


def body(name):
    return driver.execute_script("return document.body.dataset[arguments[0]] || ''", name)


def wait_drawn(draws_before):
    """Until the page has drawn a run after `draws_before` and has none pending."""
    WebDriverWait(driver, WAIT, poll_frequency=0.02).until(
        lambda d: body("state") in ("drawn", "failed") and int(body("draws")) > draws_before)
    check(body("state") == "drawn", "the page failed: " + driver.find_element(By.ID, "message").text)


def text(element_id):
    return driver.find_element(By.ID, element_id).text


def value(name):
    return driver.find_element(By.ID, "number-" + name).get_attribute("value")


def parameter_dir(values):
    """A new directory holding the example's datap.txt with `values` ({name: text}) put in."""
    run = tempfile.mkdtemp(dir=work)
    text = open(datap, "rb").read().decode("latin-1")
    end = "\r\n" if "\r\n" in text else "\n"
    lines = text.split(end)
    names = [["na0", "k0", "cl0", "l0", "B0"], ["kv"], ["naInit", "kInit", "lInit", "clInit"],
             ["alpha", "beta", "gamma"], ["pna", "pk", "pl", "pcl"], ["inc", "ikc", "ilc", "inkcc", "ilkcc", "kp"], ["hp"]]
    for row, row_names in enumerate(names, start=1):
        tokens = lines[row].split()
        for i, name in enumerate(row_names):
            if name in values:
                tokens[i] = values[name]
        lines[row] = " ".join(tokens)
    with open(os.path.join(run, "datap.txt"), "wb") as f:
        f.write(end.join(lines).encode("latin-1"))
    return run


def cellbalance_resp(values):
    """resp.txt of cellbalance for the example with `values` ({name: text}) put in."""
    run = parameter_dir(values)
    subprocess.run([cellbalance], cwd=run, check=False, stderr=subprocess.DEVNULL)
    return open(os.path.join(run, "resp.txt"), "rb").read()


def cellsteady_row(values):
    """steady.csv's row ({column: text}) of cellsteady for the example with `values` put in."""
    run = parameter_dir(values)
    subprocess.run([cellsteady], cwd=run, check=True, stdout=subprocess.DEVNULL)
    header, row = open(os.path.join(run, "steady.csv")).read().splitlines()
    return dict(zip(header.split(","), row.split(",")))


def steady_lines(chart):
    """The steady-state lines of a chart: {label: [y, ...]}."""
    return driver.execute_script(
        "return Object.fromEntries(Chart.getChart(arguments[0]).data.datasets"
        ".filter(d => d.label.startsWith('steady ')).map(d => [d.label, d.data.map(p => p.y)]))", chart)


def last_sodium(resp):
    """The sodium column of the time-course table's last record."""
    rows = [line.split() for line in resp.decode("latin-1").splitlines()
            if re.match(r"^\s+[0-9]+ ", line) and not line.lstrip().startswith("*")]
    return rows[-1][2]  # t, U, na, ...


def download(button, name):
    path = os.path.join(downloads, name)
    if os.path.exists(path):
        os.remove(path)
    driver.find_element(By.ID, button).click()
    WebDriverWait(driver, WAIT, poll_frequency=0.05).until(
        lambda d: os.path.exists(path) and not any(f.endswith(".crdownload") for f in os.listdir(downloads)))
    return open(path, "rb").read()


try:
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.get(address)
    wait_drawn(0)
    check(value("beta") == "0.039", "the page starts from the file's beta: " + value("beta"))
    slider = driver.find_element(By.ID, "slider-beta")
    check(driver.find_element(By.CSS_SELECTOR, "label[for=slider-beta]").text == "beta", "the slider has a label")
    described = driver.find_element(By.ID, slider.get_attribute("aria-describedby")).get_attribute("textContent")
    check("sodium pump" in described, "the slider is described by its meaning: " + described)

    # By keyboard: one arrow at a time, each redrawn; the latency of each.
    latencies = []
    fetches = []
    for _ in range(12):
        before = int(body("draws"))
        slider.send_keys(Keys.ARROW_RIGHT)
        wait_drawn(before)
        latencies.append(float(body("latencyMs")))
        fetches.append(float(body("fetchMs")))
    beta_keys = value("beta")
    check(float(beta_keys) > 0.039, "arrow keys raise beta: " + beta_keys)
    resp = cellbalance_resp({"beta": beta_keys})
    shown = text("final-sodium")
    check(f"{float(shown):.1f}" == last_sodium(resp),
          f"final sodium {shown} after the keys is cellbalance's {last_sodium(resp)} (beta {beta_keys})")
    check(download("get-resp", "resp.txt") == resp, "the downloaded resp.txt is cellbalance's, byte for byte")

    # The steady state of the same values: a flat dashed line per quantity
    # at cellsteady's values, and in the table beside the run's end.
    check(body("steady") == "steady", "the steady state is drawn: " + body("steady"))
    course = steady_lines("course-chart")
    check(sorted(course) == ["steady Cl", "steady K", "steady Li", "steady Na"] and
          all(len(set(ys)) == 1 for ys in course.values()), "a flat steady line per ion: %r" % course)
    check(list(steady_lines("potential-chart")) == ["steady U"] and list(steady_lines("volume-chart")) ==
          ["steady V/A x 1000"], "steady lines for the potential and the volume")
    check("the steady state of these values (stable" in text("message"),
          "the message tells the steady state: " + text("message"))
    if cellsteady:
        row = cellsteady_row({"beta": beta_keys})
        for column, label in (("sodium", "steady Na"), ("potential_mv", None)):
            shown = text("steady-" + column)
            check(float(shown) == float(row["steady_" + column]),
                  f"steady {column} {shown} is cellsteady's {row['steady_' + column]} (beta {beta_keys})")
            if label:
                check(course[label][0] == float(row["steady_" + column]), f"the {label} line is at cellsteady's value")

    # By mouse: a drag to the left of the slider's middle.
    before = int(body("draws"))
    ActionChains(driver).click_and_hold(slider).move_by_offset(-60, 0).release().perform()
    wait_drawn(before)
    beta_drag = value("beta")
    check(beta_drag != beta_keys, "the drag moved beta: " + beta_drag)
    resp = cellbalance_resp({"beta": beta_drag})
    shown = text("final-sodium")
    check(f"{float(shown):.1f}" == last_sodium(resp),
          f"final sodium {shown} after the drag is cellbalance's {last_sodium(resp)} (beta {beta_drag})")

    # A longer run, pinned, and a run with the sodium pump off drawn beside it.
    for box, steps in (("every", "40"), ("steps", "4000")):
        element = driver.find_element(By.ID, box)
        element.clear()
        before = int(body("draws"))
        element.send_keys(steps + Keys.ENTER)
        wait_drawn(before)
    pinned_sodium = text("final-sodium")
    before = int(body("draws"))
    driver.find_element(By.ID, "pin").click()
    wait_drawn(before)
    before = int(body("draws"))
    slider.send_keys(Keys.HOME)  # the lowest position: the sodium pump off
    wait_drawn(before)
    check(body("series") == "2", "two series are drawn with a pinned run: " + body("series"))
    lines = driver.execute_script("return Chart.getChart('course-chart').data.datasets.map(d => d.label)")
    check(len(lines) == 12 and sum(label.startswith("pinned") for label in lines) == 4 and
          sum(label.startswith("steady") for label in lines) == 4,
          "four current, four steady and four pinned lines: " + ", ".join(lines))
    check(text("pinned-sodium") == pinned_sodium and text("final-sodium") != pinned_sodium,
          "the pinned run's sodium stays beside the new one")
    os.makedirs(output_dir, exist_ok=True)
    driver.save_screenshot(os.path.join(output_dir, "cellexplore.png"))

    # Undo takes back the last change, reset returns to the file.
    before = int(body("draws"))
    driver.find_element(By.ID, "undo").click()
    wait_drawn(before)
    check(value("beta") == beta_drag, "undo returns to the value before: " + value("beta"))
    before = int(body("draws"))
    driver.find_element(By.ID, "reset").click()
    wait_drawn(before)
    check(value("beta") == "0.039", "reset returns to the file's beta: " + value("beta"))

    # A protocol step: at t = 1 the sodium pump is blocked; the change is drawn.
    driver.find_element(By.ID, "add-step").click()
    step = driver.find_element(By.CSS_SELECTOR, "#protocol-steps li")
    step.find_element(By.CSS_SELECTOR, "select").send_keys("beta")
    to = step.find_element(By.CSS_SELECTOR, ".to")
    to.clear()
    to.send_keys("0")
    before = int(body("draws"))
    at = step.find_element(By.CSS_SELECTOR, ".at")
    at.send_keys("1" + Keys.ENTER)
    wait_drawn(before)
    check(body("changes") == "1" and body("outcome") == "complete",
          "the protocol's change is drawn: %s changes, %s" % (body("changes"), body("outcome")))
    labels = driver.execute_script("return Chart.getChart('course-chart').data.datasets[0].data.length")
    check(labels > 10, "the protocol's run has its records (%d)" % labels)
    before = int(body("draws"))
    step.find_element(By.CSS_SELECTOR, "button").click()
    wait_drawn(before)
    check(body("changes") == "0", "without the step no change is drawn")

    # A fault is told in words, and the chart is not left blank.
    gamma = driver.find_element(By.ID, "number-gamma")
    gamma.clear()
    before = int(body("draws"))
    gamma.send_keys("0" + Keys.ENTER)
    wait_drawn(before)
    message = text("message")
    check(body("outcome") == "fault" and "fault 200" in message, "the fault is shown: " + message)
    check(body("steady") == "unavailable" and "The steady state cannot be computed: the initial state" in message,
          "the message says why no steady state can be computed: " + message)
    drawn = driver.execute_script("return Chart.getChart('course-chart').data.datasets.length")
    check(drawn > 0, "the chart keeps curves after a fault")
    driver.save_screenshot(os.path.join(output_dir, "cellexplore-fault.png"))

    print("slider-to-redraw latency over %d key presses: median %.1f ms, min %.1f ms, max %.1f ms "
          "(of it the run's request: median %.1f ms)" %
          (len(latencies), statistics.median(latencies), min(latencies), max(latencies), statistics.median(fetches)))
    print("screenshot: " + os.path.join(output_dir, "cellexplore.png"))
finally:
    driver.quit()
    server.send_signal(signal.SIGTERM)
    server.wait()
    shutil.rmtree(work, ignore_errors=True)

check(server.returncode == 0, "cellexplore stopped with status %d" % server.returncode)
sys.exit(1 if failures else 0)
