-- The stock test-set database: the test-set tables, the "Control" category with the "Begin" and
-- "End" sets that frame a batch run, and catalog sets over the sample database (Tallomir.db),
-- mapped onto its Invoices table so that they run at a first start.
-- Test-set texts are stored with CR LF line ends: the literals below are written with LF and
-- turned into CR LF by replace(). Each set makes its result under a work name ("svTempT" and the
-- result's name) and swaps it in whole (sv.ReplaceTable): a run cut short keeps the last result.
PRAGMA journal_mode = DELETE;
BEGIN;

CREATE TABLE "TestSets" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Category" VARCHAR(255),
  "Name" VARCHAR(255),
  "Code" LONGTEXT,
  "Enabled" BIT DEFAULT -1,
  "Configured" BIT DEFAULT 0,
  "LastRun" DATETIME,
  "Order" INTEGER DEFAULT 0
);

-- The same columns in the same order: the two tables are copied into each other with SELECT *.
CREATE TABLE "TestSetCatalog" (
  "ID" INTEGER,
  "Category" VARCHAR(255),
  "Name" VARCHAR(255),
  "Code" LONGTEXT,
  "Enabled" BIT DEFAULT -1,
  "Configured" BIT DEFAULT 0,
  "LastRun" DATETIME,
  "Order" INTEGER DEFAULT 0
);

CREATE TABLE "TestSetCategories" (
  "Category" VARCHAR(255),
  "Description" LONGTEXT,
  "Order" INTEGER DEFAULT 0,
  "Expanded" BIT DEFAULT 0
);

CREATE TABLE "TestSetMappings" (
  "TableName" VARCHAR(255),
  "ActTableName" VARCHAR(255),
  "FieldName" VARCHAR(255),
  "ActFieldName" VARCHAR(255),
  "FieldType" VARCHAR(50)
);

CREATE TABLE "TestSetFields" (
  "TableName" VARCHAR(255),
  "ActTableName" VARCHAR(255),
  "FieldName" VARCHAR(255),
  "ActFieldName" VARCHAR(255),
  "FieldType" VARCHAR(50)
);

CREATE TABLE "TestSetControl" (
  "Key" VARCHAR(255),
  "Value" LONGTEXT
);

INSERT INTO "TestSetCategories" ("Category", "Description", "Order", "Expanded") VALUES
  ('Control', 'The sets that begin and end every batch run.', 0, 0),
  ('Invoices', 'Checks of an invoice register: repeated and missing invoice numbers, large amounts and totals per customer.', 1, -1);

INSERT INTO "TestSetControl" ("Key", "Value") VALUES
  ('Description', 'Stock test sets over the sample sales ledger.'),
  -- No data database of its own: the sets run against the database open in the main window (the
  -- program folder's sample is read-only once installed, and the user's own copy is elsewhere).
  ('Database', ''),
  ('ImportMacro', ''),
  ('ImportMacroCode', ''),
  ('ImportCommand', '');

INSERT INTO "TestSetMappings" VALUES
  ('Invoices', 'Invoices', 'Amount', 'Amount', 'N'),
  ('Invoices', 'Invoices', 'CustomerID', 'CustomerID', 'N'),
  ('Invoices', 'Invoices', 'InvoiceNo', 'InvoiceNo', 'N');

INSERT INTO "TestSets" ("ID", "Category", "Name", "Code", "Enabled", "Configured", "Order") VALUES
(1, 'Control', 'Begin', replace('<description>
Runs first in every batch run.
</description>
Start
sv.StatusUpdate "Test sets", "Starting"
End
', char(10), char(13) || char(10)), -1, -1, 0),

(2, 'Control', 'End', replace('<description>
Runs last in every batch run.
</description>
Start
sv.StatusUpdate "Test sets", "Finished"
End
', char(10), char(13) || char(10)), -1, -1, 1),

(3, 'Invoices', 'Duplicate invoice numbers', replace('<description>
Invoice numbers that occur more than once, with how often and their total amount.
Result table: Duplicate Invoices.
</description>
<requires>
Invoices,InvoiceNo:N,Amount:N
</requires>
Start
If sv.TableExists("svTempTDuplicate Invoices") Then sv.DropTable "svTempTDuplicate Invoices"
<svSQL>
SELECT [$InvoiceNo$], Count(*) AS [Occurrences], Sum([$Amount$]) AS [Total Amount]
INTO [svTempTDuplicate Invoices]
FROM [$Invoices$]
GROUP BY [$InvoiceNo$]
HAVING Count(*) > 1
</svSQL>
sv.ReplaceTable "svTempTDuplicate Invoices", "Duplicate Invoices"
End
', char(10), char(13) || char(10)), -1, -1, 0),

(4, 'Invoices', 'Gaps in invoice numbers', replace('<description>
Ranges of invoice numbers that are missing between the lowest and the highest number.
Result table: Invoice Gaps.
</description>
<requires>
Invoices,InvoiceNo:N
</requires>
Start
If sv.TableExists("svTempTInvoice Gaps") Then sv.DropTable "svTempTInvoice Gaps"
<svSQL>
SELECT g.[No] + 1 AS [Gap Start], g.[NextNo] - 1 AS [Gap End]
INTO [svTempTInvoice Gaps]
FROM (SELECT [$InvoiceNo$] AS [No], Lead([$InvoiceNo$]) OVER (ORDER BY [$InvoiceNo$]) AS [NextNo]
FROM [$Invoices$] WHERE [$InvoiceNo$] IS NOT NULL) AS g
WHERE g.[NextNo] > g.[No] + 1
</svSQL>
sv.ReplaceTable "svTempTInvoice Gaps", "Invoice Gaps"
End
', char(10), char(13) || char(10)), -1, -1, 1),

(5, 'Invoices', 'Large invoices', replace('<description>
Invoices whose amount is at or above a threshold.
Result table: Large Invoices.
</description>
<requires>
Invoices,InvoiceNo:N,Amount:N
</requires>
<parameters>
Threshold Number 9000
Invoices of this amount or more are listed
</parameters>
Start
If sv.TableExists("svTempTLarge Invoices") Then sv.DropTable "svTempTLarge Invoices"
<svSQL>
SELECT * INTO [svTempTLarge Invoices]
FROM [$Invoices$]
WHERE [$Amount$] >= $Threshold$
</svSQL>
sv.ReplaceTable "svTempTLarge Invoices", "Large Invoices"
sv.StatusUpdate "Large invoices", "Threshold " & sv.TestSetParameter("Threshold")
End
', char(10), char(13) || char(10)), -1, -1, 2),

(6, 'Invoices', 'Totals by customer', replace('<description>
The number of invoices and their total amount for each customer.
Result table: Customer Totals.
</description>
<requires>
Invoices,CustomerID:N,Amount:N
</requires>
Start
If sv.TableExists("svTempTCustomer Totals") Then sv.DropTable "svTempTCustomer Totals"
<svSQL>
SELECT [$CustomerID$], Count(*) AS [Invoice Count], Sum([$Amount$]) AS [Total Amount]
INTO [svTempTCustomer Totals]
FROM [$Invoices$]
GROUP BY [$CustomerID$]
</svSQL>
sv.ReplaceTable "svTempTCustomer Totals", "Customer Totals"
End
', char(10), char(13) || char(10)), -1, -1, 3);

-- The catalog: the same sets, as the manager adds them from (not configured until mapped).
INSERT INTO "TestSetCatalog" SELECT "ID", "Category", "Name", "Code", -1, 0, NULL, "Order" FROM "TestSets";

COMMIT;
