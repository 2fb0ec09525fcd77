// makesql.js: the editors' statement builder. An editor page sets Table (the table's
// letter) and ID (the record's ID) and calls M(name, value) whenever an input changes;
// M keeps every change so far and writes one statement into the field SQL:
//   update W set C2='...',N2=100 where ID=5
// Number columns (N.., D.., ID) must hold numbers; texts are quoted with ' doubled.
// ASCII only: the page that loads this file decides its encoding.

var Changes = [];

function IsNumberColumn(name) {
  return /^(ID|N[0-9]+|D[0-9]+)$/.test(name);
}

function SqlValue(name, value) {
  if (IsNumberColumn(name)) {
    var text = String(value).replace(/^\s+|\s+$/g, '');
    return /^-?[0-9]+(\.[0-9]+)?$/.test(text) ? text : null;
  }
  return "'" + String(value).replace(/'/g, "''") + "'";
}

function BuildSql() {
  var parts = [];
  for (var i = 0; i < Changes.length; i++) parts.push(Changes[i].name + '=' + Changes[i].value);
  if (parts.length == 0) return '';
  return 'update ' + Table + ' set ' + parts.join(',') + ' where ID=' + parseInt(ID, 10);
}

function M(name, value) {
  var sqlValue = SqlValue(name, value);
  if (sqlValue === null) {
    alert(name + ': \u8fd9\u91cc\u53ea\u80fd\u586b\u6570\u5b57\u3002');  // only a number goes here
    return;
  }
  var found = false;
  for (var i = 0; i < Changes.length; i++) {
    if (Changes[i].name == name) {
      Changes[i].value = sqlValue;
      found = true;
    }
  }
  if (!found) Changes.push({name: name, value: sqlValue});
  var fields = document.getElementsByName('SQL');
  if (fields.length > 0) fields[0].value = BuildSql();
}
