// The sign-in page in Chromium against a local backend that hosts the built page set: checks
// before anything is sent, the backend's own messages, sign-up with and without e-mail
// confirmation, the reset mail's redirect address, and the move on to the planner.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readMailbox, uniqueEmail } from '../support/backend.mjs';
import { PASSWORD, createAccount, startAccountEnv, waitForGate, waitUntil } from './account-env.mjs';

const authPosts = (env) => env.api.sent('/auth/v1/').filter((r) => r.method === 'POST');
const message = (page) => page.evaluate(() => {
  const el = document.getElementById('msg');
  return { text: el.textContent, kind: el.className, color: getComputedStyle(el).color };
});
const RED = 'rgb(215, 38, 61)';
const GREEN = 'rgb(31, 122, 83)';

let env;
before(async () => { env = await startAccountEnv(); });
after(async () => { await env?.close(); });

test('the page as it opens: title, texts, mode switch, fonts and the accent look', async () => {
  const page = await env.newPage();
  await page.goto(env.loginUrl);
  assert.equal(await page.title(), 'Bejelentkezés — Quorvel');
  const look = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    icons: [...document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"]')].map((l) => l.getAttribute('href')),
    title: document.getElementById('formTitle').textContent,
    button: document.getElementById('submitBtn').textContent,
    signupShown: !document.getElementById('switchToSignup').hidden,
    loginShown: !document.getElementById('switchToLogin').hidden,
    signupLine: document.getElementById('switchToSignup').textContent,
    forgot: document.getElementById('forgotLink').textContent,
    labels: [...document.querySelectorAll('label')].map((l) => l.textContent),
    emailField: [document.getElementById('email').type, document.getElementById('email').autocomplete],
    passwordField: [document.getElementById('password').type, document.getElementById('password').autocomplete],
    headingFont: getComputedStyle(document.getElementById('formTitle')).fontFamily,
    headingCase: getComputedStyle(document.getElementById('formTitle')).textTransform,
    buttonBackground: getComputedStyle(document.getElementById('submitBtn')).backgroundColor,
    boxTop: getComputedStyle(document.querySelector('.login-box')).borderTopWidth,
    scripts: [...document.scripts].map((s) => s.getAttribute('src') || 'inline'),
  }));
  assert.equal(look.lang, 'hu');
  assert.deepEqual(look.icons, ['assets/favicon-32.png', 'assets/apple-touch-icon.png']);
  assert.deepEqual([look.title, look.button, look.signupShown, look.loginShown], ['Bejelentkezés', 'Belépés', true, false]);
  assert.equal(look.signupLine, 'Nincs még fiókod? Regisztráció');
  assert.equal(look.forgot, 'Elfelejtett jelszó');
  assert.deepEqual(look.labels, ['E-mail', 'Jelszó']);
  assert.deepEqual(look.emailField, ['email', 'username']);
  assert.deepEqual(look.passwordField, ['password', 'current-password']);
  assert.match(look.headingFont, /Oswald/);
  assert.equal(look.headingCase, 'uppercase');
  assert.equal(look.buttonBackground, 'rgb(255, 90, 31)');
  assert.equal(look.boxTop, '3px');
  assert.equal(look.scripts[0], 'config.js?v=2');
  assert.match(look.scripts[1], /supabase-js@2\.\d+\.\d+\/dist\/umd\/supabase\.js$/);
  assert.deepEqual(look.scripts.slice(2), ['shared/supabaseClient.js?v=2', 'inline']);
  assert.ok(await page.evaluate(() => document.fonts.check('600 19px Oswald')), 'Oswald loaded');

  await page.click('#switchToSignup a');
  assert.deepEqual(
    await page.evaluate(() => [formTitle.textContent, submitBtn.textContent, switchToSignup.hidden, switchToLogin.hidden]),
    ['Regisztráció', 'Fiók létrehozása', true, false],
  );
  assert.equal(await page.textContent('#switchToLogin'), 'Már van fiókod? Belépés');
  await page.evaluate(() => setMsg('x', 'error'));
  await page.click('#switchToLogin a');
  assert.deepEqual(await page.evaluate(() => [mode, formTitle.textContent]), ['login', 'Bejelentkezés']);
  assert.equal((await message(page)).text, '', 'switching empties the message');
  await page.close();
});

test('missing fields are refused before anything is sent, and Enter does not submit', async () => {
  const page = await env.newPage();
  await page.goto(env.loginUrl);
  env.api.clear();
  for (const [email, password] of [['someone@example.test', ''], ['   ', PASSWORD], ['', '']]) {
    await page.fill('#email', email);
    await page.fill('#password', password);
    await page.click('#submitBtn');
    assert.deepEqual(await message(page), { text: 'Add meg az e-mail címet és a jelszót.', kind: 'error', color: RED });
  }
  await page.fill('#email', 'someone@example.test');
  await page.fill('#password', PASSWORD);
  await page.press('#password', 'Enter');
  await page.press('#email', 'Enter');
  await page.fill('#email', '');
  await page.click('#forgotLink');
  assert.deepEqual(await message(page), { text: 'Add meg az e-mail címedet a jelszó-visszaállításhoz.', kind: 'error', color: RED });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(authPosts(env), [], 'nothing reached the backend');
  assert.equal(page.url(), env.loginUrl);
  await page.close();
});

test("a wrong password shows the backend's own message; the button is off while the request runs", async () => {
  const account = await createAccount(env, 'wrong');
  const page = await env.newPage();
  await page.goto(env.loginUrl);
  // Hold the sign-in request in the browser so a second click meets a disabled button.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route(`${env.api.url}/auth/v1/token**`, async (route) => { await held; await route.continue(); });
  env.api.clear();
  await page.fill('#email', `  ${account.email}  `);
  await page.fill('#password', 'not-the-password');
  await page.click('#submitBtn');
  assert.equal(await page.isDisabled('#submitBtn'), true);
  await page.click('#submitBtn', { force: true });
  release();
  await page.waitForFunction(() => document.getElementById('msg').textContent !== '');
  const expected = (await account.client.auth.signInWithPassword({ email: account.email, password: 'nope' })).error.message;
  assert.deepEqual(await message(page), { text: expected, kind: 'error', color: RED });
  assert.equal(await page.isDisabled('#submitBtn'), false);
  const tokenPosts = authPosts(env).filter((r) => r.path.startsWith('/auth/v1/token'));
  assert.equal(tokenPosts.length, 1, 'one request for two clicks');
  assert.equal(JSON.parse(tokenPosts[0].body).email, account.email, 'e-mail sent trimmed');
  await page.close();
});

test('sign-up without confirmation goes on to the planner; a stored session skips the page from then on', async () => {
  const page = await env.newPage();
  await page.goto(env.loginUrl);
  await page.click('#switchToSignup a');
  await page.fill('#email', uniqueEmail('signup'));
  await page.fill('#password', PASSWORD);
  await page.click('#submitBtn');
  await page.waitForURL(env.appUrl);
  await waitForGate(page);

  // The sign-in page replaced itself: Back does not lead to it.
  const visited = [];
  page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) visited.push(frame.url()); });
  await page.goBack();
  assert.ok(!visited.includes(env.loginUrl), 'Back did not return to the sign-in page');

  await page.goto(env.loginUrl);
  await page.waitForURL(env.appUrl);
  await waitForGate(page);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('sign-up with confirmation on ends in login mode with the ok message', async (t) => {
  const confirming = await startAccountEnv({ confirmEmail: true });
  t.after(() => confirming.close());
  const page = await confirming.newPage();
  await page.goto(confirming.loginUrl);
  await page.click('#switchToSignup a');
  const email = uniqueEmail('confirm');
  await page.fill('#email', email);
  await page.fill('#password', PASSWORD);
  await page.click('#submitBtn');
  await page.waitForFunction(() => document.getElementById('msg').textContent !== '');
  assert.deepEqual(await message(page), {
    text: 'Fiók létrehozva. Nézd meg a postaládád a megerősítő linkért, utána jelentkezz be.',
    kind: 'ok',
    color: GREEN,
  });
  assert.deepEqual(await page.evaluate(() => [mode, formTitle.textContent, submitBtn.textContent, submitBtn.disabled]),
    ['login', 'Bejelentkezés', 'Belépés', false]);
  assert.equal(page.url(), confirming.loginUrl);
  assert.equal(readMailbox({ to: email, kind: 'signup' }).length, 1);
});

test('a reset request lands in the mailbox with this page as the redirect address', async () => {
  const account = await createAccount(env, 'reset');
  const page = await env.newPage();
  await page.goto(env.loginUrl);
  await page.fill('#email', account.email);
  await page.click('#forgotLink');
  await page.waitForFunction(() => document.getElementById('msg').textContent !== '');
  assert.deepEqual(await message(page), {
    text: 'Elküldtük a jelszó-visszaállító linket, ha ez a cím regisztrálva van.',
    kind: 'ok',
    color: GREEN,
  });
  const mails = await waitUntil(() => readMailbox({ to: account.email, kind: 'recovery' }).length && readMailbox({ to: account.email, kind: 'recovery' }), { what: 'the reset mail' });
  assert.equal(mails.length, 1);
  assert.equal(mails[0].redirectTo, `${env.origin}/login.html`);

  // The same answer for an address without an account.
  await page.fill('#email', uniqueEmail('nobody'));
  await page.evaluate(() => setMsg(''));
  await page.click('#forgotLink');
  await page.waitForFunction(() => document.getElementById('msg').textContent !== '');
  assert.equal((await message(page)).text, 'Elküldtük a jelszó-visszaállító linket, ha ez a cím regisztrálva van.');
  await page.close();
});
