// A newcomer's first ten minutes on the home page, on a desktop and on a phone: he opens
// every item of the menu once, as the curious do, and says no to every question. Each
// costly step asks first, names its price in the server's own figures (Costs.xsl) and says
// when his standing means nothing would come of it; a "no" sends nothing, and his
// character is the same afterwards.
'use strict';

const path = require('path');
const { ARTIFACTS, viewport, phone, watch, step, check, register, logIn, run } = require('../lib');

// What each question must say for a newcomer (no master, no sect, no spouse, no art, life
// above 0, in no room), given the server's figures f.
const EXPECTED = {
  恢复声望: f => [`${f.repute} 两`, '本来就是 0'],
  申请救济: f => [`杀气 +${f.relief_aura}`, '不为负'],
  离婚: f => [`声望 −${f.tie_penalty}`, `杀气 +${f.tie_penalty}`, '还没有伴侣'],
  踢出自己: () => ['不在任何聊天室'],
  更换头像: f => [`${f.face} 两`],
  改变性别: f => (f.sex > 0 ? [`${f.sex} 两`] : ['不允许']),
  修改年龄: () => ['神豆'],
  改名: f => (f.rename > 0 ? [`${f.rename} 两`] : ['禁用']),
  废弃武功: () => ['并不会编号 3'],
  废除全部武功: () => ['一门武功也没有'],
  离开门派: f => [`声望 −${f.tie_penalty}`, '本来就没有门派'],
  开除门人: f => [`声望 −${f.tie_penalty}`, '不是门派的负责人'],
  领取工资: f => (f.wages ? ['不是门派的负责人'] : ['不许领工资']),
  开除徒弟: () => ['逐出师门'],
  叛离师门: f => [`声望 −${f.tie_penalty}`, `杀气 +${f.tie_penalty}`, '没有师父'],
  师父工资: f => (f.wages ? [`${f.wage_fee} 两手续费`, '领到 0 两'] : ['不许领工资']),
  清零重来: () => ['还活着'],
  自杀: () => ['永远作废']
};

// What a form's fields get before it is sent.
function fill(name, who) {
  if (name === 'ID') return '3';
  if (/Pwd|Protect/.test(name)) return who.pwd;
  if (name === 'Name') return '某某人';
  return null;  // keep the default
}

async function walk(browser, who, device) {
  const isPhone = device === phone;
  const press = isPhone ? l => l.tap() : l => l.click();
  const shot = (page, name) => page.screenshot({ path: path.join(ARTIFACTS, `newcomer-${isPhone ? 'phone' : 'desktop'}-${name}.png`) });
  const ctx = await browser.newContext(device);
  const main = watch(await ctx.newPage(), who.name);
  const sent = [];
  main.on('request', r => sent.push(new URL(r.url()).pathname.replace(/^\//, '')));

  await step(`${device === phone ? 'phone' : 'desktop'}: a newcomer registers and logs in`, async () => {
    await register(main, who, press);
    await logIn(main, who, press);
  });

  await step(`${isPhone ? 'phone' : 'desktop'}: the home page suggests the school first, and takes him there`, async () => {
    await main.locator('#nextStep').filter({ hasText: '武馆' }).waitFor();
    await press(main.locator('#nextStep a'));
    await main.frameLocator('#content').locator('body').filter({ hasText: '武' }).waitFor();
    check(sent.some(p => p.startsWith('WuGuang.xsl')), 'the school was not opened');
  });

  const costs = () => main.evaluate(() => Jade.costs());
  const before = await costs();
  const f = before.fees;

  const items = await main.evaluate(() => Array.from(document.querySelectorAll('#menu .menu-group')).map(g => ({
    theme: g.querySelector('.menu-head').textContent,
    labels: Array.from(g.querySelectorAll('a')).map(a => a.textContent)
  })));

  const openItem = async (theme, label) => {
    if (isPhone && !(await main.evaluate(() => document.body.classList.contains('menu-open')))) {
      await press(main.locator('#menuBtn'));
    }
    const group = main.locator('#menu .menu-group').filter({ has: main.locator('.menu-head', { hasText: theme }) });
    if (!(await group.evaluate(g => g.classList.contains('open')))) await press(group.locator('.menu-head'));
    await press(group.locator('a').filter({ hasText: new RegExp(`^${label}$`) }).first());
  };

  await step(`${isPhone ? 'phone' : 'desktop'}: every menu item opened once; each costly one asks with its figures, and no sends nothing`, async () => {
    const asked = [];
    for (const { theme, labels } of items) {
      for (const label of labels) {
        await openItem(theme, label);
        const form = main.locator('#formPanel form');
        if (await main.locator('#formPanel').isVisible()) {
          if (!EXPECTED[label]) {  // a plain form: looked at, then closed
            await press(form.locator('[data-close]'));
            continue;
          }
          for (const input of await form.locator('input[type=text], input[type=password]').all()) {
            const value = fill(await input.getAttribute('name'), who);
            if (value !== null) await input.fill(value);
          }
          await press(form.locator('button[type=submit]'));
        }
        const question = main.locator('.ask');
        if (!EXPECTED[label]) {
          check(!(await question.isVisible()), `${label} asked though it costs nothing`);
          continue;
        }
        await question.waitFor();
        const text = await question.innerText();
        for (const part of EXPECTED[label](f)) check(text.includes(part), `${label}: the question does not say "${part}":\n${text}`);
        if (asked.length === 0) await shot(main, 'question');
        const page = await main.evaluate(l => {
          for (const g of window.JadeMenu || []) for (const i of g.items) if (i.label === l) return i.page;
          return '';
        }, label);
        const count = sent.filter(p => p.startsWith(page)).length;
        await press(question.locator('[data-no]'));
        await question.waitFor({ state: 'detached' });
        await main.waitForTimeout(300);
        check(sent.filter(p => p.startsWith(page)).length === count, `${label}: declining still sent ${page}`);
        if (await main.locator('#formPanel').isVisible()) await press(main.locator('#formPanel [data-close]'));
        asked.push(label);
      }
    }
    for (const label of Object.keys(EXPECTED)) check(asked.includes(label), `${label} was never asked`);
    const after = await costs();
    check(JSON.stringify(after.me) === JSON.stringify(before.me),
          `the newcomer changed: ${JSON.stringify(before.me)} -> ${JSON.stringify(after.me)}`);
    await shot(main, 'after');
  });

  await step(`${isPhone ? 'phone' : 'desktop'}: a "yes" goes through: 恢复声望 is asked, then answered by the server`, async () => {
    await openItem('人物', '恢复声望');
    await main.locator('.ask').waitFor();
    await press(main.locator('.ask [data-yes]'));
    await main.frameLocator('#content').locator('body').filter({ hasText: '银两不够' }).waitFor();
  });
  await ctx.close();
}

run(async browser => {
  await walk(browser, { name: '初来乍到', pwd: 'newcomer-1' }, { viewport });
  await walk(browser, { name: '手机新人', pwd: 'newcomer-2' }, phone);
});
