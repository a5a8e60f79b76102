// Sign-in button script of the development identity provider: stands in for the browser
// sign-in library behind the same small API (initialize, renderButton). The service fills the
// settings placeholder below with the issuer and the demo accounts.
(function () {
  var settings = {{settings}};
  var issuer = settings.issuer;
  var accounts = settings.accounts;
  var config = null;
  function el(tag, style, text) {
    var node = document.createElement(tag);
    if (style) node.setAttribute('style', style);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  var buttonStyle = 'display:block;width:100%;margin:6px 0;padding:10px 12px;border:1px solid #d0d5dd;' +
    'border-radius:8px;background:#fff;text-align:left;font-size:14px;cursor:pointer';
  function choose(email, overlay, error) {
    error.textContent = '';
    fetch(issuer + '/gsi/credential', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: email, client_id: config.client_id, nonce: config.nonce })
    }).then(function (response) {
      return response.json().then(function (data) {
        if (!response.ok) throw new Error(data.message || 'Không thể đăng nhập');
        return data;
      });
    }).then(function (data) {
      overlay.remove();
      config.callback({ credential: data.credential, select_by: 'user', clientId: config.client_id });
    }).catch(function (e) { error.textContent = e.message; });
  }
  function openChooser() {
    var overlay = el('div', 'position:fixed;inset:0;background:rgba(0,0,0,.4);display:flex;' +
      'align-items:center;justify-content:center;z-index:2147483647');
    overlay.setAttribute('data-dev-identity', 'chooser');
    var box = el('div', 'background:#fff;border-radius:12px;padding:24px;width:340px;font-family:sans-serif');
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-label', 'Chọn tài khoản');
    box.appendChild(el('h2', 'margin:0 0 12px;font-size:18px', 'Chọn tài khoản'));
    var error = el('p', 'color:#b42318;margin:4px 0;font-size:13px', '');
    accounts.forEach(function (account) {
      var b = el('button', buttonStyle, account.email);
      b.type = 'button';
      b.title = account.name;
      b.addEventListener('click', function () { choose(account.email, overlay, error); });
      box.appendChild(b);
    });
    var input = el('input', 'display:block;width:100%;box-sizing:border-box;margin:12px 0 6px;padding:9px;' +
      'border:1px solid #d0d5dd;border-radius:8px');
    input.type = 'email';
    input.placeholder = 'Email khác';
    input.setAttribute('aria-label', 'Email');
    box.appendChild(input);
    var next = el('button', buttonStyle + ';text-align:center', 'Tiếp tục');
    next.type = 'button';
    next.addEventListener('click', function () {
      var value = input.value.trim();
      if (value.indexOf('@') < 1) { error.textContent = 'Địa chỉ email không hợp lệ'; return; }
      choose(value, overlay, error);
    });
    box.appendChild(next);
    box.appendChild(error);
    overlay.addEventListener('click', function (event) { if (event.target === overlay) overlay.remove(); });
    overlay.appendChild(box);
    document.body.appendChild(overlay);
  }
  window.google = window.google || {};
  window.google.accounts = window.google.accounts || {};
  window.google.accounts.id = {
    initialize: function (options) {
      if (!options || !options.client_id || typeof options.callback !== 'function') {
        throw new Error('google.accounts.id.initialize needs client_id and callback');
      }
      config = options;
    },
    renderButton: function (parent, options) {
      if (!config) throw new Error('google.accounts.id.initialize must be called first');
      var width = options && options.width ? options.width + 'px' : 'auto';
      var button = el('button', 'width:' + width + ';max-width:100%;padding:10px 16px;border:1px solid #dadce0;' +
        'border-radius:4px;background:#fff;color:#3c4043;font-size:14px;font-family:sans-serif;cursor:pointer',
        'Đăng nhập bằng Google');
      button.type = 'button';
      button.addEventListener('click', openChooser);
      parent.replaceChildren(button);
    },
    prompt: function () {},
    cancel: function () {},
    disableAutoSelect: function () {}
  };
})();
