export interface SignInResult {
  success: boolean
  error?: string
}
