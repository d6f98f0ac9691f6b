// cellexplore's page: sliders for the parameters, runs through the JSON
// API, charts drawn with Chart.js. One run is asked for at a time; moves
// made while it runs are sent together when it returns, so the charts
// follow a drag without a queue of stale runs.
//
// For tests and scripts the body's data attributes tell what is shown:
// data-state (loading, running, drawn, failed), data-draws (a count),
// data-series (lines per quantity: 2 with a pinned run) and data-latency-ms
// (from the move to the redrawn charts, for the last run drawn; of it
// data-fetch-ms from asking for the run to having its numbers),
// data-changes (the protocol's changes drawn) and data-steady (the outcome
// of the steady state drawn: steady, none or unavailable).
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const token = new URLSearchParams(location.search).get('token');
  const POSITIONS = 200;  // slider steps: an arrow key moves by one
  const ION_COLORS = ['#d62728', '#1f77b4', '#9467bd', '#2ca02c'];
  const PATHWAY_COLORS = ['#d62728', '#9467bd', '#1f77b4', '#ff7f0e', '#8c564b', '#e377c2', '#17becf', '#2ca02c', '#bcbd22'];
  const SECTIONS = ['medium', 'initial state', 'pumps', 'channels', 'cotransport', 'exchange', 'records'];
  const app = { table: null, base: {}, values: {}, committed: {}, undo: [], pinned: null, current: null,
                busy: false, again: false, inputAt: null, charts: {} };

  async function call(path, body) {
    const headers = body ? { 'Content-Type': 'application/json' } : {};
    if (token) headers.Authorization = 'Bearer ' + token;
    const response = await fetch(path, { method: body ? 'POST' : 'GET', headers,
                                          body: body ? JSON.stringify(body) : undefined });
    if (!response.ok) {
      let message = response.status + ' ' + response.statusText;
      try { message = (await response.json()).error; } catch (e) { /* not JSON */ }
      throw new Error(message);
    }
    return response;
  }

  // Slider position <-> value: linear, or logarithmic with position 0 for 0.
  function toValue(p, pos) {
    if (p.integer) return Math.round(p.min + (p.max - p.min) * pos / POSITIONS);
    if (!p.log) return Number((p.min + (p.max - p.min) * pos / POSITIONS).toPrecision(4));
    if (pos === 0) return 0;
    return Number((p.min * Math.pow(p.max / p.min, (pos - 1) / (POSITIONS - 1))).toPrecision(4));
  }
  function toPosition(p, value) {
    let pos;
    if (!p.log) pos = (value - p.min) / (p.max - p.min) * POSITIONS;
    else pos = value <= 0 ? 0 : 1 + Math.log(value / p.min) / Math.log(p.max / p.min) * (POSITIONS - 1);
    return Math.min(POSITIONS, Math.max(0, Math.round(pos)));
  }
  const unitText = (p) => p.unit ? ' ' + p.unit : '';

  function buildControls() {
    const form = $('controls');
    const plan = $('plan');
    for (const section of SECTIONS) {
      const set = document.createElement('fieldset');
      const legend = document.createElement('legend');
      legend.textContent = section;
      set.append(legend);
      for (const p of app.table.parameters.filter((q) => q.section === section)) {
        const row = document.createElement('div');
        row.className = 'param';
        row.id = 'row-' + p.name;
        row.title = p.meaning + (p.unit ? ' (' + p.unit + ')' : '');
        row.innerHTML = `<label for="slider-${p.name}">${p.name}</label>` +
          `<input type="range" id="slider-${p.name}" min="0" max="${POSITIONS}" step="1" ` +
          `aria-describedby="meaning-${p.name}">` +
          `<input type="number" id="number-${p.name}" step="any" aria-label="${p.name} value">` +
          `<span id="meaning-${p.name}" class="unit">${p.meaning}${p.unit ? ', ' + p.unit : ''}</span>`;
        row.querySelector('.unit').hidden = true;  // read by screen readers through aria-describedby
        const slider = row.querySelector('input[type=range]');
        const number = row.querySelector('input[type=number]');
        slider.addEventListener('input', () => {
          setValue(p, toValue(p, Number(slider.value)), false);
          schedule();
        });
        slider.addEventListener('change', commit);
        number.addEventListener('change', () => {
          const value = Number(number.value);
          if (number.value.trim() === '' || !Number.isFinite(value)) {
            showMessage('fault', p.name + ': "' + number.value + '" is not a number');
            return;
          }
          setValue(p, value, true);
          commit();
          schedule();
        });
        set.append(row);
      }
      if (section === 'records') {
        plan.insertBefore(set.lastChild, plan.querySelector('.hint'));  // hp with the record plan
      } else {
        form.insertBefore(set, plan);
      }
    }
    for (const id of ['every', 'steps', 'until-steady']) $(id).addEventListener('change', () => schedule());
    form.addEventListener('submit', (event) => event.preventDefault());
  }

  function setValue(p, value, moveSlider) {
    app.values[p.name] = value;
    const slider = $('slider-' + p.name);
    if (moveSlider) slider.value = toPosition(p, value);
    slider.setAttribute('aria-valuetext', value + unitText(p));
    $('number-' + p.name).value = value;
    $('row-' + p.name).classList.toggle('changed', value !== app.base[p.name]);
  }
  function showAll(values) {
    for (const p of app.table.parameters) setValue(p, values[p.name], true);
  }
  // A finished change (slider released or number entered) can be undone.
  function commit() {
    if (app.table.parameters.every((p) => app.values[p.name] === app.committed[p.name])) return;
    app.undo.push(app.committed);
    app.committed = { ...app.values };
    $('undo').disabled = false;
  }

  // Steps as protocol time text: 25 gives "2.5".
  const timeText = (steps) => String(Math.trunc(steps / 10)) + (steps % 10 ? '.' + (steps % 10) : '');

  function protocolSteps() {
    return [...$('protocol-steps').children].map((li) => ({
      at: li.querySelector('.at').value, name: li.querySelector('select').value, to: li.querySelector('.to').value,
    })).filter((step) => step.at !== '' && step.to !== '');
  }
  function addStep() {
    const list = $('protocol-steps');
    const li = document.createElement('li');
    const n = list.children.length + 1;
    const names = app.table.parameters.filter((p) => p.changes).map((p) => `<option>${p.name}</option>`).join('');
    li.innerHTML = `at <input type="number" class="at" min="0" step="0.1" aria-label="time of step ${n}"> ` +
      `set <select aria-label="parameter of step ${n}">${names}</select> = ` +
      `<input type="number" class="to" step="any" aria-label="value of step ${n}"> ` +
      `<button type="button" aria-label="remove step ${n}">remove</button>`;
    li.querySelector('select').addEventListener('change', () => {
      li.querySelector('.to').value = app.values[li.querySelector('select').value];
      schedule();
    });
    for (const input of li.querySelectorAll('input')) input.addEventListener('change', () => schedule());
    li.querySelector('button').addEventListener('click', () => { li.remove(); schedule(); });
    list.append(li);
    li.querySelector('.to').value = app.values[li.querySelector('select').value];
    li.querySelector('.at').focus();
  }

  function request() {
    const body = { parameters: app.values };
    const every = $('every').value, steps = $('steps').value, steady = $('until-steady').checked;
    const changes = protocolSteps();
    if (changes.length > 0) {
      const lines = every !== '' ? ['record every ' + timeText(Number(every))] : [];
      changes.sort((a, b) => Number(a.at) - Number(b.at));
      for (const c of changes) lines.push(`at ${c.at} ${c.name} = ${c.to}`);
      lines.push(steady ? 'end when steady' : 'end at ' + timeText(Number(steps || 10 * app.values.hp)));
      body.protocol = lines.join('\n');
      return body;
    }
    if (every !== '' || steps !== '' || steady) {
      body.record = { every: Number(every || app.values.hp) };
      if (steps !== '') body.record.steps = Number(steps);
      else if (!steady) body.record.steps = 10 * Number(every || app.values.hp);
      if (steady) body.record.untilSteady = true;
    }
    return body;
  }

  function schedule() {
    if (app.inputAt === null) app.inputAt = performance.now();
    if (app.busy) { app.again = true; return; }
    run();
  }
  async function run() {
    app.busy = true;
    app.again = false;
    const inputAt = app.inputAt;
    app.inputAt = null;
    document.body.dataset.state = 'running';
    // A run that takes a while leaves the curves drawn faint until it comes.
    const faint = setTimeout(() => fade(true), 150);
    try {
      const asked = performance.now();
      const result = await (await call('/api/run', request())).json();
      document.body.dataset.fetchMs = (performance.now() - asked).toFixed(1);
      app.current = result;
      draw(inputAt);
    } catch (e) {
      fade(false);
      showMessage('fault', e.message);
      document.body.dataset.state = 'failed';
    }
    clearTimeout(faint);
    app.busy = false;
    if (app.again) run();
  }

  function showMessage(kind, text) {
    const box = $('message');
    box.className = text ? kind : '';
    box.textContent = text;
  }
  function describe(result) {
    const words = [];
    if (result.outcome === 'fault') {
      words.push('The run stopped with fault ' + result.faultCode + ': ' + result.explanation + '.');
    } else if (result.outcome === 'range-limit') {
      words.push('Range limit: ' + (result.explanation || 'no potential balances the current') + '.');
    } else if (result.outcome === 'steady') {
      words.push('Steady after ' + result.steps + ' steps (t = ' + result.time + ').');
    }
    if (result.records.length > 0 && result.outcome !== 'complete' && result.outcome !== 'steady') {
      words.push('The records up to then are drawn.');
    } else if (result.records.length === 0) {
      words.push('There is no record to draw: the last curves drawn are shown faint.');
    }
    if (result.protocol && result.protocol.problem) words.push('The protocol: ' + result.protocol.problem + '.');
    words.push(describeSteady(result.steady));
    for (const w of result.warnings) words.push('Note: ' + w + '.');
    return words.join(' ');
  }

  function describeSteady(steady) {
    if (!steady) return '';
    if (steady.outcome === 'none') return 'No steady state: ' + steady.failure + '.';
    if (steady.outcome !== 'steady') return 'The steady state cannot be computed: ' + steady.failure + '.';
    const words = steady.stable
      ? 'Flat dashed lines: the steady state of these values (stable; slowest relaxation time ' +
        Number(steady.slowestRelaxationTime.toPrecision(4)) + ').'
      : 'Flat dashed lines: a steady state of these values, unstable: a run does not settle there.';
    return steady.eulerStepStable ? words : words + ' The Euler step of 0.1 is not stable there.';
  }

  // The steady state as a dashed level line per quantity across the run's time.
  function steadyLines(result, columns, names, colors, tmax) {
    if (!result.steady || result.steady.outcome !== 'steady') return [];
    const from = result.records[0][result.columns.indexOf('time')];
    return columns.map((column, i) => {
      const y = result.steady.state[column];
      return { label: 'steady ' + names[i], borderColor: colors[i], backgroundColor: colors[i],
               borderDash: [12, 5], borderWidth: 1.2, pointRadius: 0,
               data: [{ x: from, y }, { x: Math.max(tmax, from), y }] };
    });
  }

  // Chart.js line datasets for one run: `columns` of the records against time.
  function lines(result, columns, names, colors, pinned) {
    const time = result.columns.indexOf('time');
    return columns.map((column, i) => {
      const at = result.columns.indexOf(column);
      return { label: (pinned ? 'pinned ' : '') + names[i], borderColor: colors[i], backgroundColor: colors[i],
               borderDash: pinned ? [6, 4] : [], borderWidth: pinned ? 1.5 : 2, pointRadius: 0,
               data: result.records.map((r) => ({ x: r[time], y: r[at] })) };
    });
  }
  // The protocol's changes as dashed vertical lines with their labels.
  const changeLines = { id: 'changes', afterDatasetsDraw(chart) {
    const changes = app.current && app.current.protocol ? app.current.protocol.changes : [];
    const { ctx, chartArea: area, scales: { x } } = chart;
    ctx.save();
    ctx.strokeStyle = '#555555';
    ctx.fillStyle = '#333333';
    ctx.setLineDash([4, 3]);
    ctx.font = '11px sans-serif';
    for (const change of changes) {
      const at = x.getPixelForValue(change.time);
      if (at < area.left || at > area.right) continue;
      ctx.beginPath();
      ctx.moveTo(at, area.top);
      ctx.lineTo(at, area.bottom);
      ctx.stroke();
      ctx.fillText(change.label, at + 3, area.top + 12);
    }
    ctx.restore();
  } };
  function lineChart(id, title, unit) {
    return new Chart($(id), { type: 'line', data: { datasets: [] }, plugins: [changeLines],
      options: { animation: false, parsing: false, normalized: true, maintainAspectRatio: false,
        plugins: { title: { display: true, text: title }, legend: { labels: { boxHeight: 2 } } },
        scales: { x: { type: 'linear', title: { display: true, text: 'time' } },
                  y: { title: { display: true, text: unit } } } } });
  }
  function buildCharts() {
    app.charts.course = lineChart('course-chart', 'Internal concentrations', 'mmol/l');
    app.charts.potential = lineChart('potential-chart', 'Membrane potential', 'mV');
    app.charts.volume = lineChart('volume-chart', 'Volume per anion x 1000', '');
    app.charts.flux = new Chart($('flux-chart'), { type: 'bar', data: { labels: [], datasets: [] },
      options: { animation: false, maintainAspectRatio: false,
        plugins: { title: { display: true, text: 'Net flux by pathway at the end (inward > 0)' } },
        scales: { y: { title: { display: true, text: 'mmol/(l time)' } } } } });
  }
  const QUANTITIES = {
    course: [['sodium', 'potassium', 'lithium', 'chloride'], ['Na', 'K', 'Li', 'Cl'], ION_COLORS],
    potential: [['potential_mv'], ['U'], ['#333333']],
    volume: [['volume_per_anion_x1000'], ['V/A x 1000'], ['#8c564b']],
  };
  function fade(on) {
    for (const name of Object.keys(QUANTITIES)) {
      const chart = app.charts[name];
      for (const set of chart.data.datasets) {
        set.borderColor = on ? set.borderColor.slice(0, 7) + '44' : set.borderColor.slice(0, 7);
      }
      chart.update('none');
    }
  }

  function draw(inputAt) {
    const result = app.current;
    const end = (run) => (run && run.records.length > 0 ? run.records[run.records.length - 1][0] : 0);
    const tmax = Math.max(end(result), end(app.pinned));
    for (const [name, [columns, names, colors]] of Object.entries(QUANTITIES)) {
      const chart = app.charts[name];
      if (result.records.length === 0) continue;  // keep the faint curves
      chart.options.scales.x.max = tmax > 0 ? Number(tmax.toPrecision(10)) : undefined;
      chart.data.datasets = lines(result, columns, names, colors, false);
      chart.data.datasets.push(...steadyLines(result, columns, names, colors, tmax));
      if (app.pinned) chart.data.datasets.push(...lines(app.pinned, columns, names, colors, true));
      chart.update('none');
    }
    if (result.records.length === 0) fade(true);
    drawFluxes(result);
    drawFinal();
    showMessage(result.outcome === 'complete' ? 'note' : result.outcome === 'steady' ? 'note' : 'fault',
                describe(result));
    const body = document.body.dataset;
    body.series = String(app.pinned ? 2 : 1);
    body.changes = String(result.protocol ? result.protocol.changes.length : 0);
    body.outcome = result.outcome;
    body.steady = result.steady ? result.steady.outcome : '';
    body.draws = String(Number(body.draws) + 1);
    if (inputAt !== null && !app.again) body.latencyMs = (performance.now() - inputAt).toFixed(1);
    body.state = 'drawn';
  }
  function drawFluxes(result) {
    const chart = app.charts.flux;
    if (!result.fluxes) {  // none after a fault: the last bars stay, faint
      for (const set of chart.data.datasets) set.backgroundColor = set.backgroundColor.slice(0, 7) + '44';
    } else {
      const f = result.fluxes;
      chart.data.labels = f.ions;
      chart.data.datasets = f.pathways.map((name, p) => ({ label: name.replace(/_/g, ' '),
        backgroundColor: PATHWAY_COLORS[p], data: f.ions.map((ion, i) => f.values[0][i][p]) }))
        .filter((set) => set.data.some((v) => v !== 0));
    }
    chart.update('none');
  }
  function drawFinal() {
    const rows = [['sodium', 'Na, mmol/l'], ['potassium', 'K, mmol/l'], ['lithium', 'Li, mmol/l'],
                  ['chloride', 'Cl, mmol/l'], ['potential_mv', 'U, mV'], ['volume_per_anion_x1000', 'V/A x 1000'],
                  ['time', 'time']];
    const cell = (result, column) => {
      const record = result && (result.final || result.records[result.records.length - 1]);
      return record ? String(record[result.columns.indexOf(column)]) : '';
    };
    const steadyCell = (result, column) => {
      const steady = result && result.steady;
      return steady && steady.outcome === 'steady' && column in steady.state ? String(steady.state[column]) : '';
    };
    const body = $('final').tBodies[0];
    body.replaceChildren(...rows.map(([column, label]) => {
      const tr = document.createElement('tr');
      tr.innerHTML = `<th scope="row">${label}</th><td id="final-${column}"></td><td id="pinned-${column}"></td>` +
        `<td id="steady-${column}"></td>`;
      tr.children[1].textContent = cell(app.current, column);
      tr.children[2].textContent = cell(app.pinned, column);
      tr.children[3].textContent = steadyCell(app.current, column);
      return tr;
    }));
  }

  async function download(path, name) {
    try {
      const blob = await (await call(path, request())).blob();
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    } catch (e) {
      showMessage('fault', name + ': ' + e.message);
    }
  }

  function wireButtons() {
    $('pin').addEventListener('click', () => {
      if (!app.current) return;
      app.pinned = app.current;
      $('unpin').disabled = false;
      draw(null);
    });
    $('unpin').addEventListener('click', () => {
      app.pinned = null;
      $('unpin').disabled = true;
      draw(null);
    });
    $('undo').addEventListener('click', () => {
      if (app.undo.length === 0) return;
      app.committed = app.undo.pop();
      app.values = { ...app.committed };
      $('undo').disabled = app.undo.length === 0;
      showAll(app.values);
      schedule();
    });
    $('reset').addEventListener('click', () => {
      app.values = { ...app.base };
      commit();
      showAll(app.values);
      schedule();
    });
    $('add-step').addEventListener('click', addStep);
    $('get-datap').addEventListener('click', () => download('/api/datap.txt', 'datap.txt'));
    $('get-resp').addEventListener('click', () => download('/api/resp.txt', 'resp.txt'));
    $('get-csv').addEventListener('click', () => download('/api/course.csv', 'course.csv'));
  }

  async function start() {
    try {
      if (typeof Chart === 'undefined') throw new Error('the chart library did not load');
      app.table = await (await call('/api/parameters')).json();
    } catch (e) {
      showMessage('fault', 'The page could not start: ' + e.message);
      document.body.dataset.state = 'failed';
      return;
    }
    $('source').textContent = app.table.title + ' (from ' + app.table.source + ')';
    for (const p of app.table.parameters) app.base[p.name] = p.value;
    app.values = { ...app.base };
    app.committed = { ...app.base };
    buildControls();
    buildCharts();
    wireButtons();
    showAll(app.values);
    schedule();
  }
  start();
})();
