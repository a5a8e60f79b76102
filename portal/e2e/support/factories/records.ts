import { execFileSync } from 'node:child_process'
import { randomUUID } from 'node:crypto'
import { join } from 'node:path'
import { inject } from 'vitest'
import type { ApiSession } from './api'

// The service has no operation that writes a medical record yet, so until it has one this factory
// writes the record straight into the running service's SQLite file. When records can be created
// over the API, replace the body of `addMedicalRecord` with that call; its callers stay as they are.

const sqlText = (value: string | null) => (value === null ? 'NULL' : `'${value.replaceAll("'", "''")}'`)

export interface RecordInput { title: string; visitDate: string; subjective?: string; plan?: string }

/** A medical record of the session's clinic for a pet, as the pet's record history lists it. */
export function addMedicalRecord(api: ApiSession, petId: string, record: RecordInput): string {
  const id = randomUUID()
  const values = [id, api.providerId, petId, record.title, record.visitDate, record.subjective ?? null, record.plan ?? null,
    record.visitDate, record.visitDate]
  const sql = '.timeout 5000\nINSERT INTO medical_records (id, provider_id, pet_id, title, visit_date, subjective, plan, '
    + `created_at, updated_at) VALUES (${values.map(sqlText).join(', ')});\n`
  execFileSync('sqlite3', [join(inject('serviceDataDir'), 'ternova.db')], { input: sql, timeout: 10_000 })
  return id
}
