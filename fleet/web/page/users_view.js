// The users of the page, for administrators: add, change the role, set a
// password, remove. (The first administrator is made with the command line.)

import { api, el, utc } from './api.js';

export class UsersView {
  constructor(app) {
    this.app = app;
  }

  async mount(container) {
    if (!this.app.may('admin')) {
      container.append(el('p', { class: 'error', text: 'Managing users needs the admin role.' }));
      return;
    }
    this.list = el('div', { id: 'user-list' });
    const form = el('form', { class: 'form', id: 'user-add' },
      el('h3', { text: 'Add a user' }),
      el('label', {}, 'Name ', el('input', { name: 'name', required: true, autocomplete: 'off' })),
      el('label', {}, 'Role ', el('select', { name: 'role' }, ['viewer', 'operator', 'admin'].map((r) => el('option', { value: r, text: r })))),
      el('label', {}, 'Password ', el('input', { name: 'password', type: 'password', required: true, minlength: '8', autocomplete: 'new-password' })),
      el('button', { type: 'submit', text: 'Add' }));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      try {
        await api('users', { method: 'POST', body: { name: form.elements.name.value, role: form.elements.role.value, password: form.elements.password.value } });
        form.reset();
        await this.load();
      } catch (failure) {
        this.app.note(failure.message);
      }
    });
    container.append(el('section', { class: 'page', 'aria-labelledby': 'h-users' }, el('h2', { id: 'h-users', text: 'Users' }), this.list, form));
    await this.load();
  }

  unmount() {}

  async load() {
    const users = await api('users');
    const act = async (request) => {
      try {
        await request();
        await this.load();
      } catch (e) {
        this.app.note(e.message);
      }
    };
    this.list.replaceChildren(el('table', { class: 'list' },
      el('thead', {}, el('tr', {}, ['Name', 'Role', 'Since', ''].map((t) => el('th', { scope: 'col', text: t })))),
      el('tbody', {}, users.map((u) => {
        const role = el('select', { 'aria-label': 'Role of ' + u.name }, ['viewer', 'operator', 'admin'].map((r) => el('option', { value: r, text: r })));
        role.value = u.role;
        role.disabled = u.name === this.app.session.user;
        role.addEventListener('change', () => act(() => api('users/' + encodeURIComponent(u.name), { method: 'POST', body: { role: role.value } })));
        const remove = el('button', { type: 'button', text: 'Remove', disabled: u.name === this.app.session.user });
        remove.addEventListener('click', () => act(() => api('users/' + encodeURIComponent(u.name), { method: 'DELETE' })));
        return el('tr', {}, el('td', { text: u.name }), el('td', {}, role), el('td', { text: utc(u.created) }), el('td', {}, remove));
      }))));
  }
}
