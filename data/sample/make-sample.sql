-- The sample working database: a small sales ledger to explore the program with.
-- Dates are OLE date numbers (days since 1899-12-30) in DATETIME columns; text columns compare
-- without regard to letter case, as the program's own tables do.
PRAGMA journal_mode = DELETE;
BEGIN;

CREATE TABLE "Customers" (
  "CustomerID" INTEGER,
  "Name" VARCHAR(50) COLLATE NOCASE,
  "City" VARCHAR(30) COLLATE NOCASE,
  "Region" VARCHAR(10) COLLATE NOCASE,
  "Credit Limit" CURRENCY,
  "Opened" DATETIME
);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO "Customers"
SELECT i,
       'Customer ' || printf('%03d', i),
       CASE i % 5 WHEN 0 THEN 'Lisbon' WHEN 1 THEN 'Oslo' WHEN 2 THEN 'Porto' WHEN 3 THEN 'Bergen' ELSE 'Turku' END,
       CASE i % 3 WHEN 0 THEN 'North' WHEN 1 THEN 'South' ELSE 'West' END,
       ((i * 7919) % 50) * 1000 + 5000,
       40179 + (i * 37) % 3000
FROM n;

CREATE TABLE "Invoices" (
  "InvoiceNo" INTEGER,
  "CustomerID" INTEGER,
  "Invoice Date" DATETIME,
  "Amount" CURRENCY,
  "Description" VARCHAR(100) COLLATE NOCASE,
  "Paid" BIT
);
-- Invoice numbers skip every 97th number (gaps) and repeat every 211th (duplicates).
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO "Invoices"
SELECT 100000 + i + i / 97 - (CASE WHEN i % 211 = 0 THEN 1 ELSE 0 END),
       1 + (i * 31) % 200,
       43831 + (i * 13) % 1096,
       round(((i * 104729) % 1000000) / 100.0 + ((i * 7) % 13) * 17.5, 2),
       CASE i % 4 WHEN 0 THEN 'Consulting services' WHEN 1 THEN 'Hardware' WHEN 2 THEN 'Licences' ELSE 'Support contract' END,
       CASE WHEN i % 6 = 0 THEN 0 ELSE -1 END
FROM n;

CREATE TABLE "Payments" (
  "PaymentID" INTEGER,
  "InvoiceNo" INTEGER,
  "Payment Date" DATETIME,
  "Amount Paid" CURRENCY,
  "Method" VARCHAR(20) COLLATE NOCASE
);
INSERT INTO "Payments"
SELECT rowid, "InvoiceNo", "Invoice Date" + 10 + rowid % 50, "Amount",
       CASE rowid % 3 WHEN 0 THEN 'Transfer' WHEN 1 THEN 'Card' ELSE 'Cheque' END
FROM "Invoices" WHERE "Paid" = -1;

CREATE TABLE "Vendor's [Main] List" (
  "Vendor Code" VARCHAR(10) COLLATE NOCASE,
  "Vendor's Name" VARCHAR(50) COLLATE NOCASE,
  "Notes" LONGTEXT COLLATE NOCASE
);
INSERT INTO "Vendor's [Main] List" VALUES
  ('V001', 'Aalto Supplies', 'Preferred supplier'),
  ('V002', 'Bryggen Parts', NULL),
  ('V003', 'O''Neill & Sons', 'Name with an apostrophe'),
  ('V004', 'aalto supplies', 'Same name in other letter case');

COMMIT;
