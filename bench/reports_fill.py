#!/usr/bin/env python3
"""Gives the scale clinic an appointment book of exactly N bookings for bench/reports.sh.

Usage: reports_fill.py DATABASE N

Run on a stopped service's database after `--seed scale`. Whatever bookings the clinic had are
replaced, so each size of the growth series is measured on the same shape of data: two years
back to two weeks ahead, seven in ten completed (a third of those with a price adjustment, half
assigned to the owner for commission, one in five using stock from the clinic's batches), one
or two of the clinic's services each. The same rows on every run.
"""
import random
import sqlite3
import sys
import time

CLINIC = "0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f0a"
OWNER = "5e1d8a20-7c3b-4f6a-8d12-9b0e4c7a2001"
STATUSES = ["COMPLETED"] * 7 + ["CANCELLED", "NO_SHOW", "DECLINED"]


def iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def main(path, count):
    rng = random.Random(20261215)
    db = sqlite3.connect(path)
    db.execute("PRAGMA foreign_keys = ON")
    # A throwaway copy of the data: speed over durability while filling it.
    db.execute("PRAGMA synchronous = OFF")
    db.execute("PRAGMA cache_size = -262144")
    now = int(time.time())
    with db:
        db.execute("DELETE FROM appointments WHERE provider_id = ?", (CLINIC,))
        # The scale clinic offers every template of the catalogue, with a commission.
        db.execute(
            """INSERT OR IGNORE INTO provider_services (id, provider_id, service_id, price, price_type,
                 duration_minutes, commission_rate, is_active, created_at, updated_at)
               SELECT 'bench-' || id, ?, id, 100000 + (rowid % 9) * 50000, 'FIXED', 30, 0.05 * (rowid % 4), 1, ?, ?
               FROM services WHERE provider_id IS NULL""",
            (CLINIC, iso(now), iso(now)))
        services = db.execute(
            """SELECT ps.id, s.name, ps.price FROM provider_services ps JOIN services s ON s.id = ps.service_id
               WHERE ps.provider_id = ?""", (CLINIC,)).fetchall()
        pets = db.execute(
            "SELECT p.id, p.customer_id FROM pets p JOIN customers c ON c.id = p.customer_id WHERE c.provider_id = ?",
            (CLINIC,)).fetchall()
        batches = db.execute(
            """SELECT b.id, b.item_id FROM inventory_batches b JOIN inventory_items i ON i.id = b.item_id
               WHERE i.provider_id = ?""", (CLINIC,)).fetchall()
        if not services or not pets:
            sys.exit("the scale clinic has no services or pets: seed it with --seed scale first")

        appointments, booked, outflows, taken = [], [], [], []
        span = 730 * 86400
        for n in range(count):
            appointment_id = f"be0c0000-0000-4000-8000-{n:012d}"
            pet_id, customer_id = pets[rng.randrange(len(pets))]
            at = now - span + rng.randrange(span + 14 * 86400)
            status = STATUSES[rng.randrange(len(STATUSES))] if at < now else rng.choice(["PENDING", "CONFIRMED"])
            completed = status == "COMPLETED"
            adjustment = rng.choice([-20000, 30000, 50000]) if completed and n % 3 == 0 else None
            staff = OWNER if completed and n % 2 == 0 else None
            appointments.append((appointment_id, CLINIC, customer_id, pet_id, status, iso(at), iso(at), iso(at), iso(at),
                                 adjustment, staff, iso(at) if completed else None))
            for position in range(1 + n % 2):
                service_id, name, price = services[(n + position * 7) % len(services)]
                booked.append((appointment_id, position, name, price, service_id))
            if completed and batches and n % 5 == 0:
                batch_id, item_id = batches[n % len(batches)]
                outflow_id = f"be0f0000-0000-4000-8000-{n:012d}"
                outflows.append((outflow_id, item_id, "USAGE", 500 + n % 3 * 500, appointment_id, iso(at)))
                taken.append((outflow_id, batch_id, 500 + n % 3 * 500))
        db.executemany(
            """INSERT INTO appointments (id, provider_id, customer_id, pet_id, status, requested_at, confirmed_at,
                 created_at, updated_at, price_adjustment_amount, assigned_staff_id, completed_at)
               VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)""", appointments)
        db.executemany(
            "INSERT INTO appointment_services (appointment_id, position, name, price, provider_service_id) "
            "VALUES (?, ?, ?, ?, ?)", booked)
        db.executemany(
            "INSERT INTO inventory_outflows (id, item_id, kind, quantity, appointment_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)", outflows)
        db.executemany("INSERT INTO inventory_outflow_batches (outflow_id, batch_id, quantity) VALUES (?, ?, ?)", taken)
    db.close()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
