// The operators' dashboard: the operator logs in and lands on it; it draws its five plots of
// the last day, and the menu's first link opens it again. Its screenshot is the README's.
'use strict';

const path = require('path');
const { ARTIFACTS, step, check, showing, operator, run } = require('../lib');

const FIGURES = ['在线人数', '每分钟推送行数', '每秒页面数', '页面响应时间 p99', '每分钟数据库失败'];

run(async browser => {
  const op = await operator(browser);
  const plots = op.main.locator('svg.plot');

  await step('the operator lands on the dashboard after the login', async () => {
    await showing(op.main.locator('body'), '运 行 概 况');
    check(await plots.count() === FIGURES.length, `${await plots.count()} plots`);
    const headings = await op.main.locator('h3').allTextContents();
    FIGURES.forEach((figure, i) => check(headings[i] && headings[i].startsWith(figure), `plot ${i}: ${headings[i]}`));
    for (let i = 0; i < FIGURES.length; ++i) {
      const box = await plots.nth(i).boundingBox();
      check(box && box.width > 300 && box.height > 100, `plot ${i} is drawn ${JSON.stringify(box)}`);
    }
    await op.page.screenshot({ path: path.join(ARTIFACTS, 'admin-dashboard.png') });
  });

  await step('the menu opens another page and the dashboard again', async () => {
    await op.page.locator('.menu a', { hasText: '物品列表' }).click();
    await showing(op.main.locator('body'), '江 湖 物 品 列 表');
    check(await op.page.locator('.menu a').first().textContent() === '运行概况', 'the first link');
    await op.page.locator('.menu a', { hasText: '运行概况' }).click();
    await showing(op.main.locator('body'), '运 行 概 况');
    check(await plots.count() === FIGURES.length, 'the plots again');
  });

  await op.ctx.close();
});
