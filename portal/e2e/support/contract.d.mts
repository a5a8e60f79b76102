export const documentPath: string

export interface ContractOperation {
  method: string
  path: string
  outsideRouter: boolean
}

export interface Contract {
  operations: ContractOperation[]
  find(method: string, pathname: string): ContractOperation | undefined
  check(method: string, pathname: string, status: number, body: unknown): string | null
}

export function loadContract(path?: string): Contract
