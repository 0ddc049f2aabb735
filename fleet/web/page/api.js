// The page's one way to the server: JSON requests with the session's CSRF
// token on every change. Paths are relative, so that the page works behind
// a reverse proxy under a path of its own.

let csrf = null;

export function setCsrf(token) {
  csrf = token;
}

export class RequestError extends Error {
  constructor(status, text, value) {
    super(text);
    this.status = status;
    this.value = value;
  }
}

export async function api(path, { method = 'GET', body, form } = {}) {
  const headers = {};
  let payload;
  if (form) {
    payload = form;
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  if (method !== 'GET' && csrf) headers['X-CSRF-Token'] = csrf;
  const reply = await fetch('api/' + path, { method, headers, body: payload, credentials: 'same-origin' });
  const text = await reply.text();
  let value = null;
  try {
    value = text ? JSON.parse(text) : null;
  } catch (e) {
    value = null;
  }
  if (!reply.ok) throw new RequestError(reply.status, (value && value.error) || reply.statusText, value);
  return value;
}

// Times as the NOC reads them: UTC, to the second.
export function utc(seconds) {
  if (seconds === null || seconds === undefined || seconds === 0) return '-';
  return new Date(seconds * 1000).toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
}

export function ago(seconds, now) {
  if (seconds === null || seconds === undefined) return 'never';
  const s = Math.max(0, Math.round(now - seconds));
  if (s < 120) return s + ' s ago';
  if (s < 7200) return Math.round(s / 60) + ' min ago';
  if (s < 172800) return Math.round(s / 3600) + ' h ago';
  return Math.round(s / 86400) + ' days ago';
}

// An element with attributes and children, without HTML strings.
export function el(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k === 'dataset') Object.assign(e.dataset, v);
    else e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children.flat(Infinity)) {
    if (c === null || c === undefined || c === false) continue;
    e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}
